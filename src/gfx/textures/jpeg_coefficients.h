// The coefficient arrays of a JPEG of several scans, kept compact. libjpeg reads such a file whole
// into arrays of two bytes a coefficient before the first row: for a CMYK picture at full
// resolution that is twice the picture's RGBA, though a file of few bytes leaves most of them
// zero. The store takes over libjpeg's requests for block arrays: the rows libjpeg may access at
// once (a few rows of blocks) stay whole in a window, and every other row is kept as its blocks'
// nonzero coefficients. The JPEG reader attaches it after reading the headers of a file whose
// arrays would be large and frees it after destroying the decompressor, on every path; libjpeg
// sees arrays that read and write as its own do.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

struct CompactBlockArray;

struct JpegCoefficients {
    CompactBlockArray* arrays;  // every array libjpeg requested, newest first
};

// From now on libjpeg takes its block arrays from `store`, which must outlive the decompressor.
void JpegCoefficients_Attach(jpeg_decompress_struct* info, JpegCoefficients* store);
// Frees every array of the store; it may then be attached again.
void JpegCoefficients_Free(JpegCoefficients* store);
