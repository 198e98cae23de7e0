#pragma once

#include <QDeadlineTimer>
#include <QTest>

// Runs the event loop until `condition` holds or `timeoutMs` has passed; returns the condition's
// last value. Polling with a deadline, as QTRY_VERIFY does, usable inside GoogleTest assertions.
template <class Condition> bool WaitUntil(Condition condition, int timeoutMs = 5000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QTest::qWait(5);
    }
    return true;
}
