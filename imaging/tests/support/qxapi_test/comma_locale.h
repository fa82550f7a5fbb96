// Process locales whose decimal point is a comma, for the tests of number
// texts that must not depend on them.
#pragma once

#include <clocale>
#include <locale>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace test_locale {

enum class CommaLocale {
    cxx_global, // a global C++ locale with a comma numpunct facet (always available)
    c_numeric,  // LC_NUMERIC set to an installed locale with a decimal comma
};

inline void PrintTo(CommaLocale kind, std::ostream* os)
{
    *os << (kind == CommaLocale::cxx_global ? "cxx_global" : "c_numeric");
}

// Decimal comma, '.' grouping thousands by three, as in German.
class CommaNumpunct : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Switches the locale of the given kind on for its lifetime and restores the
// previous global C++ locale and LC_NUMERIC afterwards. active() is false
// when no installed locale has a decimal comma (see `locale -a`).
class ScopedCommaLocale {
public:
    explicit ScopedCommaLocale(CommaLocale kind)
        : previous_cxx_(std::locale()), previous_numeric_(std::setlocale(LC_NUMERIC, nullptr))
    {
        if (kind == CommaLocale::cxx_global) {
            // An unnamed locale: the C locale stays as it is.
            std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
            active_ = true;
            return;
        }
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "fr_FR",
                                 "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
                active_ = true;
                return;
            }
        }
        std::setlocale(LC_NUMERIC, previous_numeric_.c_str());
    }

    ~ScopedCommaLocale()
    {
        std::locale::global(previous_cxx_);
        std::setlocale(LC_NUMERIC, previous_numeric_.c_str());
    }

    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    bool active() const { return active_; }

private:
    std::locale previous_cxx_;
    std::string previous_numeric_;
    bool active_ = false;
};

// A test body that runs once under each kind of comma locale (instantiate
// with CommaLocales); skipped where no installed locale has a decimal comma.
class CommaLocaleTest : public ::testing::TestWithParam<CommaLocale> {
protected:
    void SetUp() override
    {
        locale_.emplace(GetParam());
        if (!locale_->active())
            GTEST_SKIP() << "no installed locale has a decimal comma (locale -a)";
    }

    void TearDown() override { locale_.reset(); }

private:
    std::optional<ScopedCommaLocale> locale_;
};

inline const auto CommaLocales = ::testing::Values(CommaLocale::cxx_global, CommaLocale::c_numeric);

} // namespace test_locale
