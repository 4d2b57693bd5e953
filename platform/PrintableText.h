#pragma once
// Texts that come from outside (a server's error words, its Content-Type, a redirect's target)
// shown to a person: in a terminal, a window or a report a control character would move the
// cursor, clear the screen or hide what follows, so each is shown escaped instead; and a proxy
// given as user:password@host never shows its password.

#include <string>
#include <string_view>

namespace platform {

// `text` with every control character (below 0x20, 0x7F, and the C1 controls U+0080..U+009F
// of UTF-8) written as \xNN or \u00NN, and every byte that is not part of well-formed UTF-8
// (0xFF, a lone continuation byte, a sequence cut off) as \xNN; other UTF-8 as it is.
std::string PrintableText(std::string_view text);

// A proxy text ("user:secret@host:port", with or without "scheme://") with its password
// written as ***; a text without one as it is.
std::string MaskedProxy(std::string_view proxy);

// `text` with every "user:secret@" of `proxy` in it written as "user:***@".
std::string WithoutProxyPassword(std::string text, std::string_view proxy);

} // namespace platform
