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

// `text` with `authority` replaced by `replacement` only where it stands as the whole authority of
// a URL: right after "://" (or, when asked, a network-path reference's "//") and followed by "/",
// ":", "?", "#", a quote, a blank, a line end or the end of the text. A longer name that merely
// contains it ("x" + authority, authority + ".evil.net") stays. Literal and case-sensitive, left
// to right in one pass; an empty authority replaces nothing.
std::string replacingAuthority(std::string_view text, std::string_view authority, std::string_view replacement,
                               SchemeOfReplaced scheme = SchemeOfReplaced::kept,
                               NetworkPathReferences references = NetworkPathReferences::left);

}  // namespace platform
