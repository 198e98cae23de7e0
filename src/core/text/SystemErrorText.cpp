#include "text/SystemErrorText.h"

#include <clocale>
#include <cstring>
#include <locale.h>
#include <netdb.h>
#include <string>

namespace {

// The "C" locale, made once and kept for the whole run; null when even that cannot be made.
locale_t EnglishLocale() {
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return english;
}

} // namespace

std::string SystemErrorText(int error) {
    const locale_t english = EnglishLocale();
    if (english == static_cast<locale_t>(nullptr)) {
        return "error " + std::to_string(error);
    }
    return ::strerror_l(error, english);
}

std::string LookupErrorText(int result) {
    const locale_t english = EnglishLocale();
    if (english == static_cast<locale_t>(nullptr)) {
        return ::gai_strerror(result);
    }
    // gai_strerror has no locale argument; the thread's own locale is what its translation
    // follows, so this thread reads it in the "C" locale for the moment of the call.
    const locale_t previous = ::uselocale(english);
    std::string text = ::gai_strerror(result);
    ::uselocale(previous);
    return text;
}
