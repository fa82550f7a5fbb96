// Measurement of labelled image components: per label the mean spectrum,
// XYZ and L*a*b* of a region, from a multichannel image in the store or
// straight from a raw scan. Builds on colour, rectify, references, store and
// base.
//
//   labelled_components.h  the label table, its per-column sums and the
//                          records made from them; the store image measurement
//   inline_sampling.h      channel views of a raw scan and the corrected
//                          sample of one rectified pixel
//   inline_measurement.h   the measurement straight from a raw scan
//
// A label is the low 16 bits of a label pixel. A region's record is the mean
// of its column spectra, each column's channel means reconstructed with that
// sensor column's matrix; columns without pixels are skipped. Records come in
// ascending label order.
#pragma once

#include "measurement/inline_measurement.h"
#include "measurement/inline_sampling.h"
#include "measurement/labelled_components.h"
