// host_printf's formatter: walks a printf format so that the format's own text
// goes to the encoder as program text and the %s and %c arguments as data.
//
// Understood: flags "-+ #0", width and precision (digits or '*'), the length
// modifiers hh h l ll z j t L, and the conversions d i u o x X c s p e E f F g G
// a A and %%. Numbers are formatted by snprintf of the one conversion. Widths and
// precisions count bytes: one CP437 byte is one column; but a %s argument's
// width and precision count characters when the data's code page is UTF-8 (a
// %s argument then must be NUL-terminated, or hold four bytes per character of
// its precision). A conversion it does not understand (%n among them) ends the
// output of the format there.
#pragma once

#include <cstdarg>

#include "host/host_output.h"

void host_format_output(HostOutput *out, const char *format, va_list args)
    __attribute__((format(printf, 2, 0)));
