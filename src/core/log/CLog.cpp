#include "log/CLog.h"

#include "log/Mutex.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Module state, outside the logger object: destroying the logger leaves an open file open.
Mutex moduleMutex;
std::FILE* logFile = nullptr;

} // namespace

void CLog::Print(const char* format, ...) {
    ScopedLock<Mutex> lock(moduleMutex);

    // 2046 characters, the line feed that makes each text a line of its own, and the NUL.
    char buffer[MaxTextLength + 2];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, MaxTextLength + 1, format, args);
    va_end(args);
    if (length < 0) {
        length = 0; // an encoding error logs an empty line rather than garbage
    } else if (length > MaxTextLength) {
        length = MaxTextLength;
    }
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    const std::size_t size = static_cast<std::size_t>(length) + 1;

    if (logFile != nullptr) {
        std::fwrite(buffer, 1, size, logFile);
        if (flush) {
            std::fflush(logFile);
        }
        if (maxFileSize != 0) {
            const long long position = ftello(logFile);
            if (position >= 0 && static_cast<unsigned long long>(position) > maxFileSize) {
                std::fclose(logFile);
                logFile = std::fopen(fileName.c_str(), "w+");
                // The restart keeps the text that caused it: the new file starts with it.
                if (logFile != nullptr) {
                    std::fwrite(buffer, 1, size, logFile);
                    if (flush) {
                        std::fflush(logFile);
                    }
                }
            }
        }
    }

    if (callback.IsSet()) {
        callback(buffer);
    }
}

int CLog::SetLogFile(std::string name) {
    ScopedLock<Mutex> lock(moduleMutex);
    fileName = std::move(name);
    if (logFile != nullptr) {
        std::fclose(logFile);
        logFile = nullptr;
    }
    if (fileName.empty()) {
        return -1;
    }
    logFile = std::fopen(fileName.c_str(), "a+");
    if (logFile == nullptr) {
        fileName.clear();
        return -1;
    }
    return 0;
}

void CLog::SetCallback(LogCallback cb) {
    callback = cb;
}

void CLog::SetFlush(bool on) {
    ScopedLock<Mutex> lock(moduleMutex);
    flush = on;
    if (on && logFile != nullptr) {
        std::fflush(logFile);
    }
}

void CLog::SetMaxFileSize(std::uint32_t bytes) {
    ScopedLock<Mutex> lock(moduleMutex);
    maxFileSize = bytes;
}

std::string CLog::FileName() const {
    ScopedLock<Mutex> lock(moduleMutex);
    return fileName;
}
