#pragma once
// What the fuzz targets share: the entry point libFuzzer calls, and a check that stops the run with the broken
// property named, so that the input that broke it is kept as a finding.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

#define FUZZ_REQUIRE(condition)                                                                                        \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);                               \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

inline QByteArray fuzz_bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Takes values off the front of the input: whole numbers and reals from the bytes (zeros once the input is used
// up), the rest as text.
class FuzzInput
{
  public:
    FuzzInput(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    template <typename T>
    T take()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)] = {};
        const std::size_t n = m_size < sizeof(T) ? m_size : sizeof(T);
        if (n > 0) {
            std::memcpy(bytes, m_data, n);
        }
        m_data += n;
        m_size -= n;
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // A whole number in [low, high].
    int take_in_range(int low, int high)
    {
        const auto span = std::uint32_t(std::int64_t(high) - low + 1);
        return int(std::int64_t(low) + take<std::uint32_t>() % span);
    }

    QString rest_as_utf8()
    {
        QString text = QString::fromUtf8(reinterpret_cast<const char *>(m_data), qsizetype(m_size));
        m_data += m_size;
        m_size = 0;
        return text;
    }

  private:
    const std::uint8_t *m_data;
    std::size_t m_size;
};
