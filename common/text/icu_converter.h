// The thread's windows-936 (GBK) converter of ICU, the one converter that
// every GBK conversion of the text layer goes through.
//
// ICU converters keep conversion state, so they cannot be shared between
// threads: each thread opens its own on first use, and it is closed when the
// thread ends. Characters that code page 936 cannot hold become "?".
//
// ICU without a windows-936 converter is a broken installation, not a user
// error: the first call then prints one line to stderr and aborts the
// process. Nothing here throws.
//
// Thread-safe: each thread gets its own converter.
#pragma once

struct UConverter;

namespace vellora::text {

// The calling thread's GBK converter. A conversion left unfinished may
// leave state behind, so before each conversion the caller resets the
// direction it uses (ucnv_resetToUnicode or ucnv_resetFromUnicode).
[[nodiscard]] UConverter& gbkConverter() noexcept;

}  // namespace vellora::text
