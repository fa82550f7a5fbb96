// The library as a whole, on top of every family: initialisation from the
// data directory, the order in which static objects are built and torn down,
// object deletion by handle, the private accessor of the desktop program,
// the store's conversions (raw scans, spectra) and the capture exports.
// Nothing below includes this folder; its files implement exports and the
// IImageManager operations that reach into the families below.
#pragma once
