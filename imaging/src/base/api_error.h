// Result and last-error codes of the exported functions.
#pragma once

enum ApiErrorCode : int {
    Ok = 0,
    BugCheck = 1,
    OperationNotSupported = 2,
    UnknownHandle = 3,
    UnknownTransformationHandle = 4,
    UnknownImageHandle = 5,
    UnknownJobHandle = 6,
    UnknownParameter = 7,
    InvalidData = 8,
    InvalidParameter = 9,
    InvalidRequest = 10,
    InvalidROI = 11,
    ImageNotComputed = 12,
    FileNotFound = 13,
    FileAccessError = 14,
    FileFormatError = 15,
    CalibrationError = 16,
    ImageProcessingError = 17,
};
