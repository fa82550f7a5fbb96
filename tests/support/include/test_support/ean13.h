// EAN-13 barcodes drawn into synthetic images.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace test_support {

// The check digit of twelve digits: weights 1, 3, 1, 3, ... from the left.
char ean13_check_digit(const std::string& twelve_digits);

// The 95 modules (true: bar) of 12 digits (the check digit appended) or 13
// (taken as given): start guard, six left digits in L or G code by the
// parity pattern of the first digit, centre guard, six right digits in R
// code, end guard. Throws std::invalid_argument for other texts.
std::vector<bool> ean13_modules(const std::string& digits);

// Draws the code into `channel` of `image` (any depth and channel count)
// with its left quiet-zone edge at column `x`: 11 modules of `space`, the
// bars and spaces, 11 modules of `space`, each module `module` pixels
// wide, rows y to y + height - 1. Returns the width drawn in pixels.
int draw_ean13(cv::Mat& image, int channel, const std::string& digits, int x, int y, int height,
               double bar = 0.0, double space = 255.0, int module = 2);

} // namespace test_support

namespace test_support {

// A copy of `image` with a band of `space` 80 rows high added below it that
// carries the code, 60 rows high from column 10, in every channel (the
// image must be at least 10 + 234 pixels wide).
cv::Mat append_ean13_band(const cv::Mat& image, const std::string& digits, double bar = 0.0, double space = 255.0);

} // namespace test_support
