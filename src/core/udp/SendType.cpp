#include "udp/SendType.h"

const char* SendTypeName(SendType value) {
    switch (value) {
    case WholeBuffer:
        return "whole buffer";
    case RandomBufferFragment:
        return "random buffer fragment";
    }
    return "???";
}
