// Where the QMB slots sit on a real I2C bus (OSTREL_I2C_*): the bus device, and each slot's 7-bit
// address, from a base address and a table. Plain data, read from the environment on every system
// (api/config.h), so that a wrong value is reported alike where the bus itself is not built.
#ifndef OSTREL_I2C_CONFIG_H
#define OSTREL_I2C_CONFIG_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ostrel {

// 7-bit I2C addresses a device may have; 0x00 to 0x07 and 0x78 to 0x7F are reserved.
inline constexpr uint8_t kFirstI2cAddress = 0x08;
inline constexpr uint8_t kLastI2cAddress = 0x77;

struct I2cConfig {
    std::string device;                    // /dev/i2c-N
    std::optional<uint8_t> base = 0x20;    // address of slot 0; empty: only the table maps
    std::map<uint8_t, uint8_t> addresses;  // slot -> address, each address once; wins over base
};

}  // namespace ostrel

#endif  // OSTREL_I2C_CONFIG_H
