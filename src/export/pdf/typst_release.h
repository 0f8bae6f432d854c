#pragma once
// Where the typesetter comes from when this machine has none. The build may
// set each of these (CMake cache variables of the same names); the digests
// are those of the release archive and of the `typst` program inside it. An
// empty digest turns the automatic download off: nothing unverified is run.
#ifndef ZAREM_TYPST_URL
#define ZAREM_TYPST_URL \
    "https://github.com/typst/typst/releases/download/v0.15.1/typst-x86_64-unknown-linux-musl.tar.xz"
#endif
#ifndef ZAREM_TYPST_ARCHIVE_SHA256
#define ZAREM_TYPST_ARCHIVE_SHA256 ""
#endif
#ifndef ZAREM_TYPST_BINARY_SHA256
#define ZAREM_TYPST_BINARY_SHA256 ""
#endif
