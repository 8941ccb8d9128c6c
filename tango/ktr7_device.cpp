/*
 * Puts KTR-7 quantities on Tango. Ktr7Class builds one QuantityAttribute per kAttributes row, with
 * default properties and polling from that row and its quantity's info, and one TableCommand per
 * kCommands row. Attribute reads, writes and commands go to a Ktr7Device, which routes them
 * through its DeviceLink. A failed Outcome becomes a DevFailed, and a reading becomes a Tango
 * value through the KindInTango row of its kind. dev_state and dev_status derive FAULT and its
 * text from the link's last outcome, or from the Slot property's error when there is no link.
 */
#include "ktr7_device.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "slots.h"

namespace ktr7ds {
namespace {

using ktr7::Kind;
using ktr7::QuantityInfo;
using ktr7::Reading;

// How each kind of quantity is typed in Tango: its data type, how a reading is handed to the
// attribute, and how a written value is taken (nullptr for texts, which are never written).
struct KindInTango {
    // The Tango type the attribute is declared with.
    long data_type;
    void (*store)(AttributeValue &value, const QuantityInfo &info, const Reading &reading,
                  Tango::Attribute &attribute);
    double (*written)(Tango::WAttribute &attribute);
};

void StoreFlag(AttributeValue &value, const QuantityInfo &, const Reading &reading,
               Tango::Attribute &attribute) {
    // Any nonzero reading is true.
    value.flag = reading.number != 0.0;
    // The pointer is into the device's storage for this attribute, which outlives the read call as
    // Tango needs.
    attribute.set_value(&value.flag);
}

void StoreInteger(AttributeValue &value, const QuantityInfo &, const Reading &reading,
                  Tango::Attribute &attribute) {
    // std::llround rounds halves away from zero: 2.5 gives 3.
    value.integer = std::llround(reading.number);
    attribute.set_value(&value.integer);
}

// At the quantity's resolution: 5.012 V, never 5.011999893188477.
void StoreReal(AttributeValue &value, const QuantityInfo &info, const Reading &reading,
               Tango::Attribute &attribute) {
    value.real = ktr7::AtResolution(info, reading.number);
    attribute.set_value(&value.real);
}

// Tango takes the text from the device's storage after the read: it is copied there, cut to fit.
void StoreText(AttributeValue &value, const QuantityInfo &, const Reading &reading,
               Tango::Attribute &attribute) {
    // The "%s" format means the reading's text is never read as a format. At most 127 characters
    // and the terminator fit.
    std::snprintf(value.text.data(), value.text.size(), "%s", reading.text.c_str());
    // Tango takes a pointer to a DevString, so the char pointer itself also has to live in
    // storage.
    value.text_pointer = value.text.data();
    attribute.set_value(&value.text_pointer);
}

double WrittenFlag(Tango::WAttribute &attribute) {
    Tango::DevBoolean flag = false;
    attribute.get_write_value(flag);
    // A flag is written through the same double interface as the other kinds: 1.0 or 0.0.
    return flag ? 1.0 : 0.0;
}

double WrittenInteger(Tango::WAttribute &attribute) {
    Tango::DevLong64 integer = 0;
    attribute.get_write_value(integer);
    return static_cast<double>(integer);
}

double WrittenReal(Tango::WAttribute &attribute) {
    Tango::DevDouble real = 0.0;
    attribute.get_write_value(real);
    return real;
}

// Indexed by ktr7::Kind.
const std::array<KindInTango, 4> kKinds = {{
    {Tango::DEV_BOOLEAN, StoreFlag, WrittenFlag},
    {Tango::DEV_LONG64, StoreInteger, WrittenInteger},
    {Tango::DEV_DOUBLE, StoreReal, WrittenReal},
    {Tango::DEV_STRING, StoreText, nullptr},
}};

const KindInTango &InTango(const QuantityInfo &info) {
    // The kind's enum value is the row: the position of each kKinds row must match its Kind.
    return kKinds[static_cast<std::size_t>(info.kind)];
}

const QuantityInfo &QuantityOf(std::size_t index) {
    // kAttributes follows the quantities' order, so an attribute index leads straight to its
    // quantity's info.
    return ktr7::Info(kAttributes[index].quantity);
}

// "LaserIntensity: nan is outside 1.0 to 100.0 %"
std::string OutOfRangeText(std::size_t index, double value) {
    const QuantityInfo &info = QuantityOf(index);
    char number[32];
    // %g prints NaN as "nan" and 150.0 as "150".
    std::snprintf(number, sizeof number, "%g", value);
    std::string text = std::string(kAttributes[index].name) + ": " + number + " is outside " +
                       ktr7::FormatNumber(info, info.lower) + " to " +
                       ktr7::FormatNumber(info, info.upper);
    // The unit is appended only when there is one, so a unitless range ends without a trailing
    // space.
    if (info.unit[0] != '\0') text += std::string(" ") + info.unit;
    return text;
}

// The attribute properties a client sees by default, all from the quantity's row.
void SetDefaultProperties(const AttributeRow &row, Tango::UserDefaultAttrProp &properties) {
    const QuantityInfo &info = ktr7::Info(row.quantity);
    properties.set_description(info.description);
    if (info.unit[0] != '\0') properties.set_unit(info.unit);
    if (info.kind == Kind::kReal) {
        // For a quantity with 2 decimals the format is "%.2f".
        properties.set_format(("%." + std::to_string(info.decimals) + "f").c_str());
    } else if (info.kind == Kind::kInteger) {
        properties.set_format("%d");
    }
    // Tango refuses a write outside these by itself (flags have no range in Tango).
    if (info.writable() && info.kind != Kind::kFlag) {
        properties.set_min_value(ktr7::FormatNumber(info, info.lower).c_str());
        properties.set_max_value(ktr7::FormatNumber(info, info.upper).c_str());
    }
    if (info.alarm.set) {
        properties.set_min_alarm(ktr7::FormatNumber(info, info.alarm.lower).c_str());
        properties.set_max_alarm(ktr7::FormatNumber(info, info.alarm.upper).c_str());
    }
    if (row.poll_ms > 0) {
        // A change event for every change the device can tell apart.
        const double step = std::pow(10.0, -info.decimals);
        properties.set_event_abs_change(ktr7::FormatNumber(info, step).c_str());
        // The row's threshold is used, for example 0.01 V for the supplies or 60 for Uptime.
        properties.set_archive_event_abs_change(
            ktr7::FormatNumber(info, row.archive_change).c_str());
        properties.set_archive_event_period(std::to_string(kArchivePeriodMs).c_str());
    }
}

class QuantityAttribute : public Tango::Attr {
  public:
    // Attributes of non-writable quantities are READ only, so Tango never calls write for them.
    explicit QuantityAttribute(std::size_t index)
        : Tango::Attr(kAttributes[index].name, InTango(QuantityOf(index)).data_type,
                      QuantityOf(index).writable() ? Tango::READ_WRITE : Tango::READ),
          index_(index) {}

    void read(Tango::DeviceImpl *device, Tango::Attribute &attribute) override {
        // The cast holds because device_factory creates only Ktr7Device objects for this class.
        static_cast<Ktr7Device *>(device)->ReadAttribute(index_, attribute);
    }
    void write(Tango::DeviceImpl *device, Tango::WAttribute &attribute) override {
        static_cast<Ktr7Device *>(device)->WriteAttribute(index_, attribute);
    }
    // Reads and writes are allowed in every state: the next access tries the device again.
    bool is_allowed(Tango::DeviceImpl *, Tango::AttReqType) override { return true; }

  private:
    // The attribute's row in kAttributes, also its slot in the device's values_.
    std::size_t index_;
};

struct CommandRow {
    const char *name;
    Tango::CmdArgType out;
    const char *out_description;
    CORBA::Any *(*execute)(Ktr7Device &device, Tango::Command &command);
};

const std::array<CommandRow, 2> kCommands = {{
    {"Check", Tango::DEV_BOOLEAN, "whether a KTR-7 answers at the device's slot",
     [](Ktr7Device &device, Tango::Command &command) { return command.insert(device.Check()); }},
    {"Flush", Tango::DEV_VOID, "",
     [](Ktr7Device &device, Tango::Command &command) {
         device.Flush();
         // insert() with no value gives the empty result of a DEV_VOID command.
         return command.insert();
     }},
}};

class TableCommand : public Tango::Command {
  public:
    explicit TableCommand(const CommandRow &row)
        : Tango::Command(row.name, Tango::DEV_VOID, row.out, "", row.out_description), row_(row) {}

    CORBA::Any *execute(Tango::DeviceImpl *device, const CORBA::Any &) override {
        return row_.execute(*static_cast<Ktr7Device *>(device), *this);
    }
    bool is_allowed(Tango::DeviceImpl *, const CORBA::Any &) override { return true; }

  private:
    // The row refers into the static kCommands, which outlives every command.
    const CommandRow &row_;
};

constexpr const char *kSlotProperty = "Slot";

void RefuseWithoutDatabase() {
    // _UseDb is false for a -nodb server. A -file= server counts as having a database.
    if (!Tango::Util::_UseDb) {
        Tango::Except::throw_exception(
            "KTR7_NoDatabase",
            "attribute properties cannot be changed on a server without a database "
            "(start it with a Tango database or -file=)",
            "KTR7::set_attribute_config");
    }
}

}  // namespace

Ktr7Device::Ktr7Device(Tango::DeviceClass *owner, std::string &tango_name)
    : TANGO_BASE_CLASS(owner, tango_name) {
    // The call is qualified, so it names this class's own init_device.
    Ktr7Device::init_device();
}

Ktr7Device::~Ktr7Device() {
    Ktr7Device::delete_device();
}

void Ktr7Device::init_device() {
    // Both are reset first, so a second init starts with no link and no old error.
    link_.reset();
    slot_error_.clear();
    std::string text;
    // Without a database there are no properties: slot 0.
    if (Tango::Util::_UseDb) {
        Tango::DbData properties;
        properties.emplace_back(kSlotProperty);
        get_db_device()->get_property(properties);
        // An unset property leaves text empty, which means slot 0 below.
        if (!properties[0].is_empty()) properties[0] >> text;
    }
    // Empty text gives slot 0. "12x" or a number past the last slot gives nullopt.
    const std::optional<uint8_t> slot = text.empty() ? std::optional<uint8_t>(0) : ParseSlot(text);
    if (!slot) {
        slot_error_ = std::string(kSlotProperty) + " property '" + text + "' is not a QMB slot (" +
                      std::to_string(ktr7::kFirstSlot) + " to " + std::to_string(ktr7::kLastSlot) +
                      ")";
        // link_ stays empty, so Last reports slot_error_ and Link raises KTR7_BadSlot on every
        // access.
        set_state(Tango::FAULT);
        return;
    }
    link_.emplace(ProcessAdapter(), *slot);
    bool present = false;
    // The outcome is recorded in the link's last_, which dev_state reads later.
    link_->Check(present);
    set_state(present ? Tango::ON : Tango::FAULT);
}

void Ktr7Device::delete_device() {
    link_.reset();
}

Outcome Ktr7Device::Last() const {
    // A bad Slot property acts as a lasting failure, so the state is FAULT and the status is the
    // slot error.
    if (!link_) return {Health::kFailed, slot_error_};
    return link_->Last();
}

DeviceLink &Ktr7Device::Link(const char *origin) {
    if (!link_) Tango::Except::throw_exception("KTR7_BadSlot", slot_error_, origin);
    return *link_;
}

void Ktr7Device::Raise(const Outcome &outcome, const std::string &origin) {
    // Only the outcome's text is sent, as a single error with the reason chosen here.
    const char *reason = outcome.health == Health::kAbsent ? "KTR7_NoDevice" : "KTR7_CallFailed";
    Tango::Except::throw_exception(reason, outcome.text, origin);
}

Tango::DevState Ktr7Device::dev_state() {
    Outcome last = Last();
    if (last.ok()) {
        // FAULT is cleared before the base class evaluates alarms, so the base class starts from
        // ON and may raise ALARM.
        if (get_state() == Tango::FAULT) set_state(Tango::ON);
        // ON, or ALARM when an attribute with alarm limits lies outside them.
        TANGO_BASE_CLASS::dev_state();
        last = Last();  // the alarm check may have read the device
    }
    if (!last.ok()) {
        // The failure's text is kept for dev_status.
        status_ = last.text;
        set_state(Tango::FAULT);
    }
    return get_state();
}

Tango::ConstDevString Ktr7Device::dev_status() {
    // dev_state is run again, so the status always matches the current state.
    if (dev_state() == Tango::FAULT) return status_.c_str();
    return TANGO_BASE_CLASS::dev_status();
}

void Ktr7Device::set_attribute_config(const Tango::AttributeConfigList &config) {
    // The refusal comes before the base class sees the change.
    RefuseWithoutDatabase();
    TANGO_BASE_CLASS::set_attribute_config(config);
}

void Ktr7Device::set_attribute_config_3(const Tango::AttributeConfigList_3 &config) {
    RefuseWithoutDatabase();
    TANGO_BASE_CLASS::set_attribute_config_3(config);
}

void Ktr7Device::set_attribute_config_4(const Tango::AttributeConfigList_3 &config,
                                        const Tango::ClntIdent &client) {
    RefuseWithoutDatabase();
    TANGO_BASE_CLASS::set_attribute_config_4(config, client);
}

void Ktr7Device::set_attribute_config_5(const Tango::AttributeConfigList_5 &config,
                                        const Tango::ClntIdent &client) {
    RefuseWithoutDatabase();
    TANGO_BASE_CLASS::set_attribute_config_5(config, client);
}

void Ktr7Device::ReadAttribute(std::size_t index, Tango::Attribute &attribute) {
    // The origin reads like "KTR7::read LaserIntensity" and is used for every error raised by this
    // read.
    const std::string origin = std::string("KTR7::read ") + kAttributes[index].name;
    const QuantityInfo &info = QuantityOf(index);
    Reading reading;
    const Outcome outcome = Link(origin.c_str()).Read(info, reading);
    // Raise never returns, so the code below sees only successful reads.
    if (!outcome.ok()) Raise(outcome, origin);
    if (reading.missing) {
        // The read succeeded but the device has no value: only the quality is set.
        attribute.set_quality(Tango::ATTR_INVALID);
        return;
    }
    InTango(info).store(values_[index], info, reading, attribute);
    attribute.set_quality(Tango::ATTR_VALID);
}

void Ktr7Device::WriteAttribute(std::size_t index, Tango::WAttribute &attribute) {
    const std::string origin = std::string("KTR7::write ") + kAttributes[index].name;
    const QuantityInfo &info = QuantityOf(index);
    // The Tango value is converted to the double the library's write takes.
    const double value = InTango(info).written(attribute);
    // NaN passes Tango's own range check, and clients can change that range.
    if (!ktr7::InRange(info, value)) {
        // The range is checked before the link is used, so nothing reaches the adapter.
        Tango::Except::throw_exception("KTR7_OutOfRange", OutOfRangeText(index, value), origin);
    }
    const Outcome outcome = Link(origin.c_str()).Write(info, value);
    if (!outcome.ok()) Raise(outcome, origin);
}

bool Ktr7Device::Check() {
    bool present = false;
    const Outcome outcome = Link("KTR7::Check").Check(present);
    // An absent device is not an error here: it returns false. Only a failed call raises.
    if (outcome.health == Health::kFailed) Raise(outcome, "KTR7::Check");
    return present;
}

void Ktr7Device::Flush() {
    const Outcome outcome = Link("KTR7::Flush").Flush();
    if (!outcome.ok()) Raise(outcome, "KTR7::Flush");
}

Ktr7Class::Ktr7Class(std::string &class_name) : Tango::DeviceClass(class_name) {}

Ktr7Class *Ktr7Class::Instance() {
    // Tango deletes its classes when the server ends.
    static Ktr7Class *const instance = [] {
        std::string class_name = "KTR7";
        return std::make_unique<Ktr7Class>(class_name).release();
    }();
    return instance;
}

// Tango owns the attributes, commands and devices handed to it.
void Ktr7Class::attribute_factory(std::vector<Tango::Attr *> &attributes) {
    for (std::size_t index = 0; index < kAttributes.size(); ++index) {
        // The unique_ptr owns the attribute until it is handed to Tango.
        auto attribute = std::make_unique<QuantityAttribute>(index);
        Tango::UserDefaultAttrProp properties;
        SetDefaultProperties(kAttributes[index], properties);
        attribute->set_default_properties(properties);
        if (kAttributes[index].poll_ms > 0) {
            // Only rows with a period are polled from the start; the others have no polling until
            // a client sets it.
            attribute->set_polling_period(kAttributes[index].poll_ms);
        }
        attributes.push_back(attribute.release());
    }
}

void Ktr7Class::command_factory() {
    for (const CommandRow &row : kCommands) {
        // Tango deletes the command_list entries.
        command_list.push_back(std::make_unique<TableCommand>(row).release());
    }
}

void Ktr7Class::device_factory(const Tango::DevVarStringArray *names) {
    for (CORBA::ULong i = 0; i < names->length(); ++i) {
        std::string device_name((*names)[i].in());
        // The device is in device_list before it is exported, and Tango owns it from there.
        Ktr7Device *device = std::make_unique<Ktr7Device>(this, device_name).release();
        device_list.push_back(device);
        // A device registered in a database is exported under its name there.
        if (Tango::Util::_UseDb && !Tango::Util::_FileDb) {
            export_device(device);
        } else {
            // For -file= and -nodb servers the name is given explicitly.
            export_device(device, device->get_name().c_str());
        }
    }
}

}  // namespace ktr7ds
