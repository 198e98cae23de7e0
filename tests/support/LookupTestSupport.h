#pragma once
// Stand-ins for the system's name lookups: lookups that block until the test answers them, and a
// listener that counts the lookups that ended.
#include "udp/HostResolver.h"

#include <gtest/gtest.h>

#include "udp/SocketPlatform.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A literal IPv4 or IPv6 address (no zone), as the resolver gives it.
inline NetAddress Address(const char* text) {
    NetAddress result;
    if (std::string(text).find(':') != std::string::npos) {
        result.family = NetAddress::Family::IPv6;
        EXPECT_EQ(::inet_pton(AF_INET6, text, result.bytes.data()), 1) << text;
        return result;
    }
    in_addr address{};
    EXPECT_EQ(::inet_pton(AF_INET, text, &address), 1) << text;
    return NetAddress::IPv4(address.s_addr);
}

// Tells when the last copy of the lookup function is gone: every lookup thread has ended.
class Sentinel final {
  public:
    ~Sentinel() {
        const std::lock_guard<std::mutex> lock(*mutex);
        *gone = true;
        changed->notify_all();
    }
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::condition_variable> changed = std::make_shared<std::condition_variable>();
    std::shared_ptr<bool> gone = std::make_shared<bool>(false);
};

// Lookups that block until the test answers them, one by one, in the order they started.
class ScriptedLookups final {
  public:
    // Every lookup must have been answered; waits until their threads have left this object.
    ~ScriptedLookups() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return active_ == 0; });
    }

    HostResolver::LookupFunction Function(std::shared_ptr<Sentinel> sentinel = nullptr) {
        return [this, sentinel](const std::string& host) { return Run(host); };
    }

    // Waits until `count` lookups have started; returns the names asked for so far.
    std::vector<std::string> WaitForStarted(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool ok = changed_.wait_for(lock, std::chrono::seconds(10),
                                          [&] { return asked_.size() >= count; });
        EXPECT_TRUE(ok) << "only " << asked_.size() << " lookups started, expected " << count;
        return asked_;
    }

    // Ends the oldest unanswered lookup with `result`.
    void Answer(HostResolver::LookupResult result) {
        const std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(std::move(result));
        changed_.notify_all();
    }
    void AnswerAddress(const char* address) { Answer({true, Address(address), {}}); }
    void AnswerFailure(const std::string& error) {
        Answer({false, {}, StatusMessage::Plain(error)});
    }
    void AnswerFailure(const StatusMessage& error) { Answer({false, {}, error}); }

    std::size_t Started() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return asked_.size();
    }

  private:
    HostResolver::LookupResult Run(const std::string& host) {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::size_t index = asked_.size();
        asked_.push_back(host);
        ++active_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return answers_.size() > index; });
        --active_;
        changed_.notify_all();
        return answers_[index];
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> asked_;
    std::vector<HostResolver::LookupResult> answers_;
    int active_ = 0;
};

class CountingListener final : public LookupListener {
  public:
    void LookupFinished() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
        changed_.notify_all();
    }
    bool WaitForFinished(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return finished_ >= count; });
    }
    int Finished() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return finished_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int finished_ = 0;
};
