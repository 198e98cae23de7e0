/*
 * Maps send types to string literals, which callers must not free.
 */
#include "udp/SendType.h"

#include "text/Translatable.h"

const char* SendTypeName(SendType value) {
    switch (value) {
    case WholeBuffer:
        return QT_TRANSLATE_NOOP("SendType", "whole buffer");
    case RandomBufferFragment:
        return QT_TRANSLATE_NOOP("SendType", "random buffer fragment");
    }
    // With no default label above, compilers can flag an enumerator lacking a case.
    return "???";
}
