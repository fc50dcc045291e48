#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with every occurrence of `pattern` replaced by `replacement`, left to right, in one pass
// (a replacement is never searched again). An empty pattern replaces nothing.
std::string replacingAll(std::string_view text, std::string_view pattern, std::string_view replacement);
// The same into `result`, which it overwrites: a caller that reuses one buffer allocates once.
void replaceAllInto(std::string_view text, std::string_view pattern, std::string_view replacement,
                    std::string& result);

// What becomes of an "https" scheme in front of a replaced authority.
enum class SchemeOfReplaced { kept, plain };
// Whether a playlist's scheme-relative references count as URLs too: "//" + authority where it
// begins a line or a quoted URI="..." attribute value.
enum class NetworkPathReferences { left, replaced };

// An authority ("host" or "host:port") with the scheme of the URLs it serves, which tells the
// port that the host alone means.
struct SchemeAndAuthority {
  std::string_view scheme;
  std::string_view authority;
};

// `text` with `origin`'s authority replaced by `replacement` only where it stands as the whole
// authority of a URL: right after "scheme://" (or, when asked, a network-path reference's "//",
// which has `origin`'s scheme) and followed by "/", "?", "#", a quote, a blank, a line end or the
// end of the text. The host compares literally and case-sensitively, the port by number, a port
// that is the default of the scheme in front (80 for http, 443 for https, schemes compared without
// regard to case) counting as none: for an http origin "host", "http://host:80" is replaced too.
// Another port ("host:8081") or a longer name that merely contains the host ("x" + host,
// host + ".evil.net") is another authority and stays. Left to right in one pass; an empty
// authority replaces nothing. With SchemeOfReplaced::plain an "https" in front becomes "http".
std::string replacingAuthority(std::string_view text, SchemeAndAuthority origin, std::string_view replacement,
                               SchemeOfReplaced scheme = SchemeOfReplaced::kept,
                               NetworkPathReferences references = NetworkPathReferences::left);

}  // namespace platform
