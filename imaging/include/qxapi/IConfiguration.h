// The desktop program's configuration: a store of text pairs, keys
// compared byte-wise (case-sensitive), values UTF-8.
//
// The order of the virtual operations is the interface between the program
// and the library (which only calls Get): append, never reorder. The typed
// helpers convert with these text forms:
//   bool    written "1"/"0"; read only "1", "0", "+1", "+0", "-0"
//   int     decimal with an optional sign, nothing else
//   double  "%.17g" (0.1 is "0.10000000000000001", 1.0 is "1"), "nan" and
//           "inf" with a leading "-" when negative; read with
//           boost::lexical_cast, refused when ending in "+", "-", "e", "E"
//   string  as it is
// A text that does not convert throws boost::bad_lexical_cast.
#pragma once

#include <boost/lexical_cast.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <type_traits>

class IConfiguration {
public:
    virtual ~IConfiguration() = default;

    // The folder where the program keeps its files beside the store.
    virtual void SetDirectory(const std::filesystem::path& folder) = 0;
    virtual std::filesystem::path GetDirectory() const = 0;

    // Stores the value under the key, replacing an earlier one.
    virtual void Set(const std::string& key, const std::string& value) = 0;

    // The value stored under the key, or the default; nothing is added.
    virtual std::string Get(const std::string& key, const std::string& defaultValue) const = 0;

    template <typename T>
    void SetValue(const std::string& key, const T& value)
    {
        Set(key, ToText(value));
    }

    template <typename T>
    T GetValue(const std::string& key, const T& defaultValue) const
    {
        return FromText<T>(Get(key, ToText(defaultValue)));
    }

    static std::string ToText(bool value) { return value ? "1" : "0"; }
    static std::string ToText(int value) { return std::to_string(value); }
    static std::string ToText(const std::string& value) { return value; }
    static std::string ToText(const char* value) { return value; }
    static std::string ToText(double value)
    {
        if (std::isnan(value))
            return std::signbit(value) ? "-nan" : "nan";
        if (std::isinf(value))
            return value < 0 ? "-inf" : "inf";
        char text[32];
        std::snprintf(text, sizeof text, "%.*g", 17, value);
        return text;
    }

    template <typename T>
    static T FromText(const std::string& text)
    {
        if constexpr (std::is_same_v<T, bool>) {
            if (text == "1" || text == "+1")
                return true;
            if (text == "0" || text == "+0" || text == "-0")
                return false;
            throw boost::bad_lexical_cast(typeid(std::string), typeid(bool));
        } else if constexpr (std::is_same_v<T, double>) {
            if (!text.empty() && std::string_view("+-eE").find(text.back()) != std::string_view::npos)
                throw boost::bad_lexical_cast(typeid(std::string), typeid(double));
            return boost::lexical_cast<double>(text);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return text;
        } else {
            static_assert(std::is_same_v<T, int>, "bool, int, double or std::string");
            return boost::lexical_cast<int>(text);
        }
    }

protected:
    IConfiguration() = default;
    IConfiguration(const IConfiguration&) = default;
    IConfiguration& operator=(const IConfiguration&) = default;
};
