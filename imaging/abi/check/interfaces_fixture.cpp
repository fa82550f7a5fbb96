// Installed interfaces in the shapes of qxapi's, built once as they were
// recorded and once per change (FIXTURE_<change>); check_abi_test.cmake
// runs the ABI check on each.
#include <string>

// Stands in for a type of the standard library whose layout a compiler
// update changes.
namespace std {
struct quorvex_abi_fixture {
    int first;
#if defined(FIXTURE_STANDARD_LIBRARY)
    long grown;
#endif
};
} // namespace std

enum FixtureKind {
#if defined(FIXTURE_RENUMBERED_ENUM)
    KindRGB = 0,
    KindLab = 1,
    KindXYZ = 2,
#else
    KindRGB = 0,
    KindXYZ = 1,
    KindLab = 2,
#endif
};

class IFixtureStore {
public:
    virtual unsigned LoadImage(const std::string& utf8Path, std::quorvex_abi_fixture* detail) = 0;
#if defined(FIXTURE_ADDED_OPERATION)
    virtual unsigned long long MarkedCount() = 0;
#endif
    virtual void SaveImage(const unsigned& handle, const std::string& utf8Path) = 0;

protected:
    IFixtureStore() = default;
    ~IFixtureStore() = default;
    IFixtureStore(const IFixtureStore&) = default;
    IFixtureStore& operator=(const IFixtureStore&) = default;
};

extern "C" __attribute__((visibility("default"))) void FixtureInterfaces(IFixtureStore*, FixtureKind)
{
}
