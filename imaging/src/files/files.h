// Image files: TIFF and FITS read and written, HDM written, and the store's
// LoadImage and SaveImage that choose the format by extension. Builds on
// store and base.
//
//   image_files.h         the readers and writers and their error forms
//   image_file_support.h  size limits, row gathering, the failure of a file
//                         that cannot replace its target
//   fits_format.h         what the FITS reader and writer share: header
//                         cards, the moves between planes and rows, checks
//
// Writers replace a target whole through platform::ReplacementFile, writing
// through its descriptor, never through the temporary file's name.
//
// Every size a file declares is checked against what the file holds before
// it sizes a buffer.
#pragma once

#include "files/image_files.h"
