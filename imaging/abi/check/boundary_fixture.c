/* A small C boundary in the shapes of libqxapi's, built once as it was
 * recorded and once per change (FIXTURE_<change>); check_abi_test.cmake
 * runs the ABI check on each. */
#include <stdint.h>

#define EXPORTED __attribute__((visibility("default")))

typedef struct FixtureResult {
#if defined(FIXTURE_MOVED_FIELDS)
    float values[42];
    int32_t label;
#elif defined(FIXTURE_FIELD_TYPE)
    float label;
    float values[42];
#else
    int32_t label;
    float values[42];
#endif
} FixtureResult;

typedef char fixture_result_is_172_bytes[sizeof(FixtureResult) == 172 ? 1 : -1];

EXPORTED const FixtureResult* FixtureMeasure(unsigned labels, int* count)
{
    static FixtureResult result;
    *count = (int)labels;
    return &result;
}

#if defined(FIXTURE_RETURN_TYPE)
EXPORTED unsigned FixtureMarkedCount(void)
#else
EXPORTED unsigned long long FixtureMarkedCount(void)
#endif
{
    return 0;
}

#if defined(FIXTURE_ADDED_FUNCTION)
EXPORTED int FixtureSaveEx(unsigned handle, const char* path, unsigned long long* marked)
{
    *marked = 0;
    return path ? (int)handle : 9;
}
#endif
