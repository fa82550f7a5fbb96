/* Labelled-component measurement: for every label of a label image (0 is
 * background, 1, 2, ... are regions) the mean spectrum, CIE XYZ and CIE
 * L*a*b* (D50) of the region.
 *
 * A label is the low 16 bits of a label pixel, its first two bytes, low byte
 * first, whatever the sample format: 65537 and 1 are one label, and an 8-bit
 * RGB label image reads red + 256 x green. The label image needs pixels of at
 * least 16 bits.
 *
 * A region's channel values are averaged per column, each column mean is
 * turned into 36 bands with that sensor column's matrix of the selected
 * measurement condition (configuration key meascondition, default "M1"), and
 * the region's spectrum is the mean of its column spectra. A condition that
 * is missing is stored empty (its spectra are zero); one without column
 * arrays gets them for 1824 columns.
 *
 * Records come in ascending label order; a label that does not occur has no
 * record. They lie in storage of the library, valid until the next call of
 * the same function. Calls of one function must not overlap. */
#ifndef QXAPI_MEASUREMENT_H
#define QXAPI_MEASUREMENT_H

#include <stdint.h>

#include <qxapi/qxapi_export.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LabeledComponentResult {
    int32_t label;
    float L, a, b;       /* CIE 1976 L*a*b* against D50 */
    float X, Y, Z;       /* CIE XYZ, Y = 100 for a perfect white */
    float spectrum[36];  /* 380 nm to 730 nm in 10 nm steps, 0..255 */
} LabeledComponentResult;

typedef char qxapi_labeled_component_result_is_172_bytes[sizeof(LabeledComponentResult) == 172 ? 1 : -1];

/* Measures the image `data` (6 or 12 channels of 32-bit float, a pixel's
 * channels adjacent) over the labels of `labels`, which must cover it. The
 * data image's column x is sensor column x.
 * Success writes the number of records to *count and returns them (null when
 * there is none); the last error is left alone.
 * A data image with neither 6 nor 12 channels returns null, with *count and
 * the last error left alone. An unknown handle returns null with last error 5
 * (UnknownImageHandle). Sizes that do not fit return null with last error 9
 * (InvalidParameter) and a log line naming what did not fit: label pixels
 * narrower than 16 bits, a label image smaller than the data image, samples
 * that are not adjacent 32-bit floats, a data image wider than the
 * condition's columns, or a condition whose column blocks were built for
 * fewer channels than the data image has.
 * Running out of memory gives null and 17 (ImageProcessingError). *count is
 * written only on success (and never when count is null). Passes no
 * exception. */
QVEX_API const LabeledComponentResult* QVEX_MeasureLabeledComponents(unsigned labels, unsigned data, int* count);

/* A white reference of the library (opaque; see qxapi_references.h). */
typedef struct WhiteReference WhiteReference;

/* Measures the labels of `labels` straight from the raw scan `raw` (8-bit
 * samples, at least 3 interleaved planes, 4 sensor segments side by side,
 * planes ordered by input_sequence): the label image's pixel (x, y) takes
 * channel k from the raw channel view where warp table k of the
 * transformation places it (bilinear), with the default black reference's
 * dark row subtracted (none when it is not valid) and, when dynamicshading is
 * "before geo. transform" and the white reference is 7296 columns wide,
 * scaled by T / white (T = dynamicshadingtargetlevel, default 240). Values
 * are clamped to 0..255 and truncated. A pixel is counted only when every
 * channel's source lies inside its view, the white values it uses are not 0
 * and its values are finite. The label image's column x is sensor column x.
 * A null white reference means the default one.
 * *count is set to 0 at entry and to the number of records on success; null
 * is returned when there is no record. The last error is set on every
 * return: 0 measured; 4 (UnknownTransformationHandle); 9 (InvalidParameter)
 * when the raw resolutions differ, WR_mode is neither "cached" nor "cache",
 * or sizes do not fit (label pixels narrower than 16 bits, a label image
 * wider than the condition's columns, fewer than 12 warp tables or tables
 * shorter than the label image's width, a raw image that is not 8-bit with
 * 3 interleaved planes or is wider than 7296 columns or than a valid default
 * black reference, references without 3 channels), each logged; -1 for any
 * other failure, unknown image handles included. Passes no exception. */
QVEX_API const LabeledComponentResult* QVEX_MeasureLabeledComponentsInlineEx(unsigned labels, unsigned transformation,
                                                                             unsigned raw, int* count,
                                                                             WhiteReference* whiteReference);

/* QVEX_MeasureLabeledComponentsInlineEx with the default white reference. */
QVEX_API const LabeledComponentResult* QVEX_MeasureLabeledComponentsInline(unsigned labels, unsigned transformation,
                                                                           unsigned raw, int* count);

#ifdef __cplusplus
}
#endif

#endif
