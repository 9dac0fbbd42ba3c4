// The one translation unit that carries stb_sprintf's implementation.
#define STB_SPRINTF_IMPLEMENTATION
#include <stb_sprintf.h>
