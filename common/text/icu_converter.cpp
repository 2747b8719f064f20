/*
 * Opens one windows-936 converter for each thread on first use and hands it out by reference. The
 * thread_local unique_ptr closes it with ucnv_close when the thread exits. A failed open prints
 * ICU's error name and aborts, so a caller is never handed a null converter.
 */
#include "common/text/icu_converter.h"

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vellora::text {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const noexcept { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openGbk() noexcept {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open("windows-936", &status));
    if (U_FAILURE(status) || !converter) {
        std::fprintf(stderr,
                     "vellora: ICU has no windows-936 converter (%s); the ICU installation is "
                     "incomplete\n",
                     u_errorName(status));
        std::abort();
    }
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    return converter;
}

}  // namespace

UConverter& gbkConverter() noexcept {
    // The first call on each thread runs openGbk; later calls on that thread return the same
    // converter.
    thread_local ConverterPtr converter = openGbk();
    return *converter;
}

}  // namespace vellora::text
