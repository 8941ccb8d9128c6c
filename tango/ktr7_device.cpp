#include "ktr7_device.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "server_errors.h"
#include "slots.h"

namespace ktr7ds {
namespace {

using ktr7::Kind;
using ktr7::QuantityInfo;
using ktr7::Reading;

// How each kind of quantity is typed in Tango: its data type, how a reading is handed to the
// attribute, how a written value is taken, and how a number becomes a write value and a memorized
// value (nullptr for texts, which are never written).
struct KindInTango {
    long data_type;
    void (*store)(AttributeValue &value, const QuantityInfo &info, const Reading &reading,
                  Tango::Attribute &attribute);
    double (*written)(Tango::WAttribute &attribute);
    void (*setpoint)(Tango::WAttribute &attribute, const QuantityInfo &info, double number);
    void (*memorized)(Tango::DbDatum &datum, const QuantityInfo &info, double number);
};

void StoreFlag(AttributeValue &value, const QuantityInfo &, const Reading &reading,
               Tango::Attribute &attribute) {
    value.flag = reading.number != 0.0;
    attribute.set_value(&value.flag);
}

void StoreInteger(AttributeValue &value, const QuantityInfo &, const Reading &reading,
                  Tango::Attribute &attribute) {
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
    std::snprintf(value.text.data(), value.text.size(), "%s", reading.text.c_str());
    value.text_pointer = value.text.data();
    attribute.set_value(&value.text_pointer);
}

double WrittenFlag(Tango::WAttribute &attribute) {
    Tango::DevBoolean flag = false;
    attribute.get_write_value(flag);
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

// The typed values as Tango stores them, so that a memorized value reads as Tango's own.
void SetpointFlag(Tango::WAttribute &attribute, const QuantityInfo &, double number) {
    attribute.set_write_value(static_cast<Tango::DevBoolean>(number != 0.0));
}

void SetpointInteger(Tango::WAttribute &attribute, const QuantityInfo &, double number) {
    attribute.set_write_value(static_cast<Tango::DevLong64>(std::llround(number)));
}

void SetpointReal(Tango::WAttribute &attribute, const QuantityInfo &info, double number) {
    attribute.set_write_value(static_cast<Tango::DevDouble>(ktr7::AtResolution(info, number)));
}

void MemorizedFlag(Tango::DbDatum &datum, const QuantityInfo &, double number) {
    datum << (number != 0.0);
}

void MemorizedInteger(Tango::DbDatum &datum, const QuantityInfo &, double number) {
    datum << static_cast<Tango::DevLong64>(std::llround(number));
}

void MemorizedReal(Tango::DbDatum &datum, const QuantityInfo &info, double number) {
    datum << ktr7::AtResolution(info, number);
}

// Indexed by ktr7::Kind.
const std::array<KindInTango, 4> kKinds = {{
    {Tango::DEV_BOOLEAN, StoreFlag, WrittenFlag, SetpointFlag, MemorizedFlag},
    {Tango::DEV_LONG64, StoreInteger, WrittenInteger, SetpointInteger, MemorizedInteger},
    {Tango::DEV_DOUBLE, StoreReal, WrittenReal, SetpointReal, MemorizedReal},
    {Tango::DEV_STRING, StoreText, nullptr, nullptr, nullptr},
}};

const KindInTango &InTango(const QuantityInfo &info) {
    return kKinds[static_cast<std::size_t>(info.kind)];
}

const QuantityInfo &QuantityOf(std::size_t index) {
    return ktr7::Info(kAttributes[index].quantity);
}

bool Memorized(std::size_t index) {
    return kAttributes[index].memory == Memory::kMemorized;
}

// "LaserIntensity: nan is outside 1.0 to 100.0 %"
std::string OutOfRangeText(std::size_t index, double value) {
    char number[32];
    std::snprintf(number, sizeof number, "%g", value);
    return std::string(kAttributes[index].name) + ": " + number + " is outside " +
           RangeText(QuantityOf(index));
}

// The PC's clock, as the power-on record keeps times.
double WallClock() {
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The attribute properties a client sees by default, all from the quantity's row.
void SetDefaultProperties(const AttributeRow &row, Tango::UserDefaultAttrProp &properties) {
    const QuantityInfo &info = ktr7::Info(row.quantity);
    properties.set_description(info.description);
    if (info.unit[0] != '\0') properties.set_unit(info.unit);
    if (info.kind == Kind::kReal) {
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
        properties.set_archive_event_abs_change(
            ktr7::FormatNumber(info, row.archive_change).c_str());
        properties.set_archive_event_period(std::to_string(kArchivePeriodMs).c_str());
    }
}

class QuantityAttribute : public Tango::Attr {
  public:
    explicit QuantityAttribute(std::size_t index)
        : Tango::Attr(kAttributes[index].name, InTango(QuantityOf(index)).data_type,
                      QuantityOf(index).writable() ? Tango::READ_WRITE : Tango::READ),
          index_(index) {}

    void read(Tango::DeviceImpl *device, Tango::Attribute &attribute) override {
        static_cast<Ktr7Device *>(device)->ReadAttribute(index_, attribute);
    }
    void write(Tango::DeviceImpl *device, Tango::WAttribute &attribute) override {
        static_cast<Ktr7Device *>(device)->WriteAttribute(index_, attribute);
    }
    // Reads and writes are allowed in every state: the next access tries the device again.
    bool is_allowed(Tango::DeviceImpl *, Tango::AttReqType) override { return true; }

  private:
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
    const CommandRow &row_;
};

// The device properties a device is configured by, declared with the class: a tool that sets up a
// server (Jive's wizard) shows each with its description and default, and a device without the
// property, or a server without a database, takes the default.
struct PropertyRow {
    const char *name;
    const char *description;
    const char *default_value;
};

enum class Property : uint8_t { kSlot };

const std::array<PropertyRow, 1> kProperties = {{
    {"Slot", "QMB slot of the device's KTR-7, 0 to 255", "0"},
}};

// The declared properties' values, by Property, and the power-on record of the memorized settings
// (a property of the server's own, not declared).
struct DeviceProperties {
    std::array<std::string, kProperties.size()> values;
    std::optional<PowerOnRecord> record;
};

DeviceProperties ReadProperties(Tango::DeviceImpl &device) {
    DeviceProperties properties;
    Tango::DbData data;
    for (const PropertyRow &row : kProperties) {
        data.emplace_back(row.name);
    }
    data.emplace_back(kPowerOnProperty);
    if (Tango::Util::_UseDb) device.get_db_device()->get_property(data);
    for (std::size_t i = 0; i < kProperties.size(); ++i) {
        properties.values[i] = kProperties[i].default_value;
        if (!data[i].is_empty()) data[i] >> properties.values[i];
    }
    if (!data.back().is_empty()) {
        std::vector<std::string> values;
        data.back() >> values;
        properties.record = ParseRecord(values);
    }
    return properties;
}

void RefuseWithoutDatabase() {
    if (!Tango::Util::_UseDb) {
        Tango::Except::throw_exception(
            kNoDatabaseReason,
            "attribute properties cannot be changed on a server without a database "
            "(start it with a Tango database or -file=)",
            "KTR7::set_attribute_config");
    }
}

// One fact of a failed call, as its error's description gives it (server_errors.h).
std::string FactText(const Outcome &outcome, FailureFact fact) {
    switch (fact) {
        case FailureFact::kLine:
            return outcome.text;
        case FailureFact::kFunction:
            return outcome.call.function;
        case FailureFact::kResult:
            return std::to_string(outcome.call.result);
        case FailureFact::kMessage:
            return outcome.call.message;
        case FailureFact::kIoMessage:
            return outcome.call.io_message;
    }
    return {};
}

}  // namespace

Ktr7Device::Ktr7Device(Tango::DeviceClass *owner, std::string &tango_name)
    : TANGO_BASE_CLASS(owner, tango_name) {
    Ktr7Device::init_device();
}

Ktr7Device::~Ktr7Device() {
    Ktr7Device::delete_device();
}

void Ktr7Device::init_device() {
    link_.reset();
    slot_error_.clear();
    settled_ = false;
    settings_fault_.clear();
    const DeviceProperties properties = ReadProperties(*this);
    record_ = properties.record;
    const std::string &text = properties.values[static_cast<std::size_t>(Property::kSlot)];
    const std::optional<uint8_t> slot = ParseSlot(text);
    if (!slot) {
        slot_error_ = std::string(kProperties[0].name) + " property '" + text +
                      "' is not a QMB slot (" + std::to_string(ktr7::kFirstSlot) + " to " +
                      std::to_string(ktr7::kLastSlot) + ")";
        set_state(Tango::FAULT);
        return;
    }
    link_.emplace(ProcessAdapter(), *slot);
    bool present = false;
    link_->Check(present);
    if (present) SettleSettings();
    set_state(present ? Tango::ON : Tango::FAULT);
}

void Ktr7Device::delete_device() {
    link_.reset();
}

Outcome Ktr7Device::Last() const {
    if (!link_) return {Health::kFailed, slot_error_, {}};
    return link_->Last();
}

DeviceLink &Ktr7Device::Link(const char *origin) {
    if (!link_) Tango::Except::throw_exception(kBadSlotReason, slot_error_, origin);
    if (!settled_) SettleSettings();
    return *link_;
}

void Ktr7Device::Raise(const Outcome &outcome, const std::string &origin) {
    if (outcome.health != Health::kFailed) {
        Tango::Except::throw_exception(kNoDeviceReason, outcome.text, origin);
    }
    Tango::DevErrorList errors;
    errors.length(kFailureErrors.size());
    for (CORBA::ULong i = 0; i < kFailureErrors.size(); ++i) {
        errors[i].reason = Tango::string_dup(kFailureErrors[i].reason);
        errors[i].desc = Tango::string_dup(FactText(outcome, kFailureErrors[i].fact).c_str());
        errors[i].origin = Tango::string_dup(origin.c_str());
        errors[i].severity = Tango::ERR;
    }
    throw Tango::DevFailed(errors);
}

void Ktr7Device::SettleSettings() {
    DeviceLink &link = *link_;
    ktr7::Reading uptime;
    const double now = WallClock();
    if (!link.Read(ktr7::Info(Quantity::kUptime), uptime).ok()) return;
    const double power_on = now - uptime.number;
    const bool memory = Tango::Util::_UseDb;
    if (memory && record_ && RestartedSince(*record_, power_on, now)) {
        settings_fault_ = WriteBackMemorized();
        if (!settings_fault_.empty()) {
            settled_ = true;
            return;
        }
    }
    std::array<std::optional<double>, kAttributes.size()> settings{};
    for (std::size_t index = 0; index < kAttributes.size(); ++index) {
        const QuantityInfo &info = QuantityOf(index);
        if (!info.writable()) continue;
        Reading reading;
        if (!link.Read(info, reading).ok()) return;
        settings[index] = reading.number;
    }
    Tango::DbData memorized;
    for (std::size_t index = 0; index < kAttributes.size(); ++index) {
        if (!settings[index]) continue;
        ShowSetpoint(index, *settings[index]);
        if (!memory || !Memorized(index)) continue;
        const QuantityInfo &info = QuantityOf(index);
        Tango::DbDatum attribute(kAttributes[index].name);
        attribute << static_cast<short>(1);
        Tango::DbDatum value(Tango::MemAttrPropName);
        InTango(info).memorized(value, info, *settings[index]);
        get_device_attr()
            ->get_w_attr_by_name(kAttributes[index].name)
            .set_mem_value(value.value_string[0]);
        memorized.push_back(attribute);
        memorized.push_back(value);
    }
    if (memory) {
        get_db_device()->put_attribute_property(memorized);
        record_ = PowerOnRecord{power_on, now};
        PutRecord();
    }
    settled_ = true;
}

std::string Ktr7Device::WriteBackMemorized() {
    Tango::DbData data;
    std::vector<std::size_t> rows;
    for (std::size_t index = 0; index < kAttributes.size(); ++index) {
        if (Memorized(index)) {
            data.emplace_back(kAttributes[index].name);
            rows.push_back(index);
        }
    }
    get_db_device()->get_attribute_property(data);
    // Each attribute's datum gives the number of its properties, which follow it.
    std::vector<std::pair<std::size_t, std::string>> memorized;
    for (std::size_t i = 0, row = 0; i < data.size(); ++row) {
        short count = 0;
        data[i++] >> count;
        for (short k = 0; k < count; ++k, ++i) {
            if (data[i].name == Tango::MemAttrPropName && !data[i].is_empty()) {
                std::string text;
                data[i] >> text;
                memorized.emplace_back(rows[row], text);
            }
        }
    }
    std::vector<double> values;
    for (const auto &[index, text] : memorized) {
        const QuantityInfo &info = QuantityOf(index);
        const std::optional<double> value = ParseMemorized(info, text);
        if (!value || !ktr7::InRange(info, *value)) {
            return UnusableMemorizedText(kAttributes[index].name, info, text);
        }
        values.push_back(*value);
    }
    for (std::size_t i = 0; i < memorized.size(); ++i) {
        const auto &[index, text] = memorized[i];
        const Outcome outcome = link_->Write(QuantityOf(index), values[i]);
        if (!outcome.ok()) return RefusedMemorizedText(kAttributes[index].name, text, outcome.text);
    }
    return {};
}

void Ktr7Device::RecordPowerOn() {
    ktr7::Reading uptime;
    const double now = WallClock();
    if (!link_->Read(ktr7::Info(Quantity::kUptime), uptime).ok()) return;
    const double power_on = now - uptime.number;
    // The record's time is when it was taken: a record that still holds is kept as it is.
    if (record_ && std::fabs(power_on - record_->power_on) <= kPowerOnToleranceS) return;
    record_ = PowerOnRecord{power_on, now};
    PutRecord();
}

void Ktr7Device::PutRecord() {
    Tango::DbDatum datum(kPowerOnProperty);
    std::vector<std::string> values = RecordValues(*record_);
    datum << values;
    Tango::DbData data{datum};
    get_db_device()->put_property(data);
}

void Ktr7Device::ShowSetpoint(std::size_t index, double number) {
    const QuantityInfo &info = QuantityOf(index);
    if (!ktr7::InRange(info, number)) return;
    try {
        InTango(info).setpoint(get_device_attr()->get_w_attr_by_name(kAttributes[index].name), info,
                               number);
    } catch (Tango::DevFailed &) {
        // Outside the range a client has narrowed: the write value stays as it was.
    }
}

Tango::DevState Ktr7Device::dev_state() {
    Outcome last = Last();
    if (last.ok()) {
        if (get_state() == Tango::FAULT) set_state(Tango::ON);
        // ON, or ALARM when an attribute with alarm limits lies outside them.
        TANGO_BASE_CLASS::dev_state();
        last = Last();  // the alarm check may have read the device
    }
    // A restarted device without its settings stays at fault until Init; a later failed exchange
    // shows beside it (the refused write back is named already).
    if (!settings_fault_.empty()) {
        const bool named = last.ok() || settings_fault_.find(last.text) != std::string::npos;
        status_ = named ? settings_fault_ : settings_fault_ + "\n" + last.text;
        set_state(Tango::FAULT);
    } else if (!last.ok()) {
        status_ = last.text;
        set_state(Tango::FAULT);
    }
    return get_state();
}

Tango::ConstDevString Ktr7Device::dev_status() {
    if (dev_state() == Tango::FAULT) return status_.c_str();
    return TANGO_BASE_CLASS::dev_status();
}

void Ktr7Device::set_attribute_config(const Tango::AttributeConfigList &config) {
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
    const std::string origin = std::string("KTR7::read ") + kAttributes[index].name;
    const QuantityInfo &info = QuantityOf(index);
    Reading reading;
    const Outcome outcome = Link(origin.c_str()).Read(info, reading);
    if (!outcome.ok()) Raise(outcome, origin);
    if (reading.missing) {
        attribute.set_quality(Tango::ATTR_INVALID);
        return;
    }
    InTango(info).store(values_[index], info, reading, attribute);
    attribute.set_quality(Tango::ATTR_VALID);
    if (info.writable()) ShowSetpoint(index, reading.number);
}

void Ktr7Device::WriteAttribute(std::size_t index, Tango::WAttribute &attribute) {
    const std::string origin = std::string("KTR7::write ") + kAttributes[index].name;
    const QuantityInfo &info = QuantityOf(index);
    const double value = InTango(info).written(attribute);
    // NaN passes Tango's own range check, and clients can change that range.
    if (!ktr7::InRange(info, value)) {
        Tango::Except::throw_exception(kOutOfRangeReason, OutOfRangeText(index, value), origin);
    }
    const Outcome outcome = Link(origin.c_str()).Write(info, value);
    if (!outcome.ok()) Raise(outcome, origin);
    if (Memorized(index) && Tango::Util::_UseDb) RecordPowerOn();
}

bool Ktr7Device::Check() {
    bool present = false;
    const Outcome outcome = Link("KTR7::Check").Check(present);
    if (outcome.health == Health::kFailed) Raise(outcome, "KTR7::Check");
    return present;
}

void Ktr7Device::Flush() {
    const Outcome outcome = Link("KTR7::Flush").Flush();
    if (!outcome.ok()) Raise(outcome, "KTR7::Flush");
}

Ktr7Class::Ktr7Class(std::string &class_name) : Tango::DeviceClass(class_name) {
    for (const PropertyRow &row : kProperties) {
        std::string property = row.name;
        std::string description = row.description;
        std::string default_value = row.default_value;
        add_wiz_dev_prop(property, description, default_value);
    }
}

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
        auto attribute = std::make_unique<QuantityAttribute>(index);
        Tango::UserDefaultAttrProp properties;
        SetDefaultProperties(kAttributes[index], properties);
        attribute->set_default_properties(properties);
        if (kAttributes[index].poll_ms > 0) {
            attribute->set_polling_period(kAttributes[index].poll_ms);
        }
        if (Memorized(index)) {
            // Tango keeps the value; whether it is written back is the device's decision.
            attribute->set_memorized();
            attribute->set_memorized_init(false);
        }
        attributes.push_back(attribute.release());
    }
}

void Ktr7Class::command_factory() {
    for (const CommandRow &row : kCommands) {
        command_list.push_back(std::make_unique<TableCommand>(row).release());
    }
}

void Ktr7Class::device_factory(const Tango::DevVarStringArray *names) {
    for (CORBA::ULong i = 0; i < names->length(); ++i) {
        std::string device_name((*names)[i].in());
        Ktr7Device *device = std::make_unique<Ktr7Device>(this, device_name).release();
        device_list.push_back(device);
        // A device registered in a database is exported under its name there.
        if (Tango::Util::_UseDb && !Tango::Util::_FileDb) {
            export_device(device);
        } else {
            export_device(device, device->get_name().c_str());
        }
    }
}

}  // namespace ktr7ds
