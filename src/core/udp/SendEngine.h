#pragma once

#include "udp/AutoSendTimer.h"
#include "udp/Payload.h"
#include "udp/UdpClientConf.h"

class UdpClient;

// Single and automatic sending. Holds the payload state; reads the configuration afresh for
// every datagram. GUI thread only.
class SendEngine final {
  public:
    SendEngine(UdpClientConf& conf, UdpClient& client, AutoSendTimer& timer);

    ByteBuffer payload;     // the bytes of the last valid data text
    bool dataValid = false; // the current data text has an even number of digits

    // One datagram from the payload by the send type. 0 sent, -1 invalid data or bind refused.
    // SocketError from the endpoint passes through.
    int SendDatagram();
    // "Send single message": clears the status line, then one SendDatagram.
    void SingleSend();
    // Stops the timer and, when auto-send is on, starts it with a newly drawn interval.
    void RestartAutoSendTimer();
    // One timer tick: clears the status line, sends RandomInRange(min, max) datagrams, stops at
    // the first that does not return 0.
    void Tick();

  private:
    UdpClientConf& conf_;
    UdpClient& client_;
    AutoSendTimer& timer_;
};
