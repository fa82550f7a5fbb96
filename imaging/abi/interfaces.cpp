// The installed interfaces a host reaches only through QVEXPRIVATE's void*
// (and the progress receiver and configuration a host implements or is
// handed, and the exceptions it catches by type): one exported function
// takes each, so that their layouts, vtable slots included, are part of
// this object's ABI, which the ABI check compares with its baseline.
// Another takes the enumerations of the C boundary, whose functions pass
// them as plain ints: their values are part of the boundary all the same.
#include <qxapi/IApi.h>
#include <qxapi/IConfiguration.h>
#include <qxapi/IImageManager.h>
#include <qxapi/IImageProcessing.h>
#include <qxapi/IMarkerDetector.h>
#include <qxapi/IProgressReceiver.h>
#include <qxapi/qxapi.h>
#include <qxapi/qxapi_exception.h>

extern "C" __attribute__((visibility("default"))) void
QxapiInstalledInterfaces(IImageManagerInt*, IImageProcessing*, IApi*, IMarkerDetector*, IProgressReceiver*,
                         IConfiguration*, const IImageManager::Exception*, const qxapi::Exception*)
{
}

extern "C" __attribute__((visibility("default"))) void QxapiBoundaryEnumerations(ApiErrorCode, ApiImageType,
                                                                                 ApiSampleFormat, JobRequestType)
{
}
