// host_printf's formatter: walks a printf format so that the format's own text
// goes to the encoder as program text and the %s and %c arguments as data.
//
// Understood is what the door's formats use: the flag '-', a width and a
// precision in digits or '*' (taken from the arguments as an int, as printf
// does), the length modifiers l and ll, and the conversions d u c s and %%. Numbers come out as printf makes
// them. Widths and precisions count bytes: one CP437 byte is one column; but a %s argument's width and
// precision count characters when the data's code page is UTF-8 (a %s argument then must be NUL-terminated,
// or hold four bytes per character of its precision). Any other flag, another length or conversion (%n among
// them) ends the output of the format there.
#pragma once

#include <cstdarg>

#include "host/host_output.h"

void host_format_output(HostOutput *out, const char *format, va_list args)
    __attribute__((format(printf, 2, 0)));
