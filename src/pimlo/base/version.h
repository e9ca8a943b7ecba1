// The engine's version, shown in the start-up banner, the console and the
// manual's text.
#pragma once

namespace pimlo {

constexpr int version_major = 0;
constexpr int version_minor = 0;
constexpr int version_patch = 6;
constexpr char version_letter = 'f';

}  // namespace pimlo
