// The PEM bundle of public root certificates the build embedded.
#pragma once

extern "C" const char morv_public_roots_begin[], morv_public_roots_end[];
