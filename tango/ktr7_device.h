// The Tango device class KTR7: one device per KTR-7, its QMB slot the device property Slot
// (default 0). Every device of a server shares the process's one adapter (exchange.h).
//
// Attributes (attribute_table.h): the device's quantities under their Tango names, with units,
// formats, descriptions, write ranges and alarm limits as attribute properties. A reading the
// device marks missing has quality ATTR_INVALID and no value. A failed read or write raises a
// DevFailed whose description names the failed function with the adapter's two texts (reason
// KTR7_CallFailed), or says "no KTR-7 at slot N" (KTR7_NoDevice). A write outside the range, or
// NaN, is refused (KTR7_OutOfRange) and nothing is sent: Tango's own min_value/max_value check
// can be changed by clients and lets NaN through.
//
// State: FAULT after a failed exchange, with Status carrying the same text, or when no KTR-7
// answers at the slot; the next access tries the device again and a success brings it back. ON
// while the device answers; ALARM when a supply voltage or the temperature lies outside its alarm
// limits. Commands: Check (presence as a bool), Flush (the adapter's buffers).
//
// Attribute properties can be changed only where the server has a database (a Tango database or
// a file); without one a change is refused (KTR7_NoDatabase).
#ifndef KTR7DS_KTR7_DEVICE_H
#define KTR7DS_KTR7_DEVICE_H

#include <tango.h>

#include <array>
#include <optional>
#include <string>

#include "attribute_table.h"
#include "exchange.h"

namespace ktr7ds {

// An attribute's value as Tango takes it from the device's storage after the read.
struct AttributeValue {
    Tango::DevBoolean flag = false;
    Tango::DevLong64 integer = 0;
    Tango::DevDouble real = 0.0;
    std::array<char, 128> text{};  // the longest text, the product identification, has 81
    Tango::DevString text_pointer = nullptr;
};

class Ktr7Device : public TANGO_BASE_CLASS {
  public:
    Ktr7Device(Tango::DeviceClass *owner, std::string &tango_name);
    ~Ktr7Device() override;

    void init_device() override;
    void delete_device() override;
    Tango::DevState dev_state() override;
    Tango::ConstDevString dev_status() override;

    // Tango stores a changed attribute property in the database at once, and without one it
    // crashes the server: without a database, attribute properties stay as they are.
    void set_attribute_config(const Tango::AttributeConfigList &config) override;
    void set_attribute_config_3(const Tango::AttributeConfigList_3 &config) override;
    void set_attribute_config_4(const Tango::AttributeConfigList_3 &config,
                                const Tango::ClntIdent &client) override;
    void set_attribute_config_5(const Tango::AttributeConfigList_5 &config,
                                const Tango::ClntIdent &client) override;

    // Attribute index is its row in kAttributes.
    void ReadAttribute(std::size_t index, Tango::Attribute &attribute);
    void WriteAttribute(std::size_t index, Tango::WAttribute &attribute);
    bool Check();
    void Flush();

  private:
    DeviceLink &Link(const char *origin);
    Outcome Last() const;
    // Raises the outcome of a failed exchange as a DevFailed.
    [[noreturn]] static void Raise(const Outcome &outcome, const std::string &origin);

    std::optional<DeviceLink> link_;  // empty when the Slot property names no slot
    std::string slot_error_;          // why, then
    std::string status_;              // dev_status's text in FAULT
    std::array<AttributeValue, kAttributes.size()> values_{};
};

class Ktr7Class : public Tango::DeviceClass {
  public:
    // The class of the server, made on first use; Tango owns it.
    static Ktr7Class *Instance();

    explicit Ktr7Class(std::string &class_name);

    void attribute_factory(std::vector<Tango::Attr *> &attributes) override;
    void command_factory() override;
    void device_factory(const Tango::DevVarStringArray *names) override;
};

}  // namespace ktr7ds

#endif  // KTR7DS_KTR7_DEVICE_H
