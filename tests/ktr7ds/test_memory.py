"""Memorized settings: KTR7DS registered in a Tango database and restarted against a simulated
KTR-7 whose settings and power-on time survive in a state file (OSTREL_SIM_STATE). A start writes
the memorized settings back only to a device that restarted since they were memorized, never the
laser state, and a memorized value that cannot be used gives FAULT with nothing written."""

import datetime
import json

import pytest
import tango

DEVICE = "lab/ktr7/0"
SETTINGS = [("LaserIntensity", 33.3), ("LaserDutyCycle", 40.0), ("LaserPhase", 45),
            ("DetectorAmplification", 2.5), ("DecoderXPlain", True), ("DecoderYSwapped", True)]
# The simulated KTR-7's settings at power-on.
POWER_ON = {"LaserIntensity": 50.0, "LaserDutyCycle": 50.0, "LaserPhase": 0,
            "DetectorAmplification": 1.0, "DecoderXPlain": False, "DecoderYSwapped": False}


def settings(device):
    readings = {name: device.read_attribute(name) for name in POWER_ON}
    for name, reading in readings.items():
        assert reading.w_value == reading.value, name
    return {name: reading.value for name, reading in readings.items()}


def memorized(database, name):
    values = database.get_device_attribute_property(DEVICE, [name])[name]
    return values.get("__value", [None])[0]


def edit_state(path, **fields):
    """Changes the state file's only device as KTR-7-Test or ktr7 would while the server is
    stopped (its comment lines kept)."""
    lines = path.read_text().splitlines(keepends=True)
    comment = "".join(line for line in lines if line.startswith("//"))
    state = json.loads("".join(line for line in lines if not line.startswith("//")))
    state["devices"][0].update(fields)
    path.write_text(comment + json.dumps(state))


@pytest.fixture(scope="module")
def site(start_server, tmp_path_factory):
    """start() -> the device, the server started again each time as registered first; the
    state file; the Tango database."""
    state = tmp_path_factory.mktemp("state") / "ktr7-state.json"
    adapter = {"OSTREL_SIM_STATE": str(state)}
    servers = []

    def start(prepare=None, **variables):
        """prepare(): what happens while the server is stopped."""
        if servers:
            assert servers[-1].stop() == 0, servers[-1].output()
        if prepare:
            prepare()
        instance = servers[0].instance if servers else None
        servers.append(start_server([DEVICE], adapter={**adapter, **variables},
                                    instance=instance))
        return servers[-1].proxy()

    # On for an hour: a device made afresh later has powered on long after it.
    device = start(OSTREL_SIM_UPTIME="3600")
    for name, value in SETTINGS:
        device.write_attribute(name, value)
    device.write_attribute("LaserEnabled", True)
    host, port = servers[0].database.host.split(":")
    return start, state, tango.Database(host, int(port))


def test_written_settings_are_memorized_but_the_laser_state(site):
    _, _, database = site
    for name, text in [("LaserIntensity", "33.3"), ("LaserDutyCycle", "40"), ("LaserPhase", "45"),
                       ("DetectorAmplification", "2.5"), ("DecoderXPlain", "true"),
                       ("DecoderYSwapped", "true")]:
        assert memorized(database, name) == text, name
    assert memorized(database, "LaserEnabled") is None
    record = database.get_device_property(DEVICE, ["SettingsPowerOn"])["SettingsPowerOn"]
    assert len(record) == 2 and all(text.endswith("Z") for text in record)


# The record 1 s earlier: the uptime's resolution, the clocks' error, within the tolerance.
@pytest.mark.parametrize("record_earlier_s", [0, 1.0])
def test_a_device_that_kept_its_power_holds_its_own_settings(site, record_earlier_s):
    start, state, database = site
    memorize(start)

    def prepare():
        # Changed by another program while the server was stopped, the laser switched off.
        edit_state(state, laser_intensity=700, laser_state=0)
        shift_record(database, record_earlier_s)

    device = start(prepare)
    assert settings(device) == {**dict(SETTINGS), "LaserIntensity": 70.0}
    assert device.read_attribute("LaserEnabled").value is False
    assert memorized(database, "LaserIntensity") == "70"
    assert device.state() == tango.DevState.ON


def shift_record(database, seconds):
    """Moves the memorized power-on time seconds earlier: the device then seems to have been
    powered on that much later than memorized."""
    record = database.get_device_property(DEVICE, ["SettingsPowerOn"])["SettingsPowerOn"]
    when = datetime.datetime.fromisoformat(record[0].replace("Z", "+00:00"))
    when -= datetime.timedelta(seconds=seconds)
    text = when.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (when.microsecond // 1000)
    database.put_device_property(DEVICE, {"SettingsPowerOn": [text, record[1]]})


def memorize(start):
    """Starts the server, makes the memorized settings SETTINGS and switches the laser on."""
    device = start()
    for name, value in SETTINGS:
        device.write_attribute(name, value)
    device.write_attribute("LaserEnabled", True)


@pytest.mark.parametrize("restart", ["state file deleted", "powered on 1 h later"])
def test_a_restarted_device_gets_the_memorized_settings_back_but_not_the_laser(site, restart):
    start, state, database = site
    memorize(start)

    def prepare():
        if restart == "state file deleted":
            state.unlink()  # a new device at power-on: laser off, power-on settings
        else:
            edit_state(state, laser_intensity=700, laser_state=0)
            shift_record(database, 3600)

    device = start(prepare)
    assert settings(device) == dict(SETTINGS)
    assert device.read_attribute("LaserEnabled").value is False
    assert device.state() == tango.DevState.ON, device.status()


FAULT_TEXTS = {"OSTREL_FAULT_MESSAGE": "Bus jammed", "OSTREL_FAULT_IO_MESSAGE": "SDA held low"}


@pytest.mark.parametrize("memorized_intensity, adapter, status", [
    ("150", {}, "Memorized LaserIntensity '150' is not a value from 1.0 to 100.0 %: "
     "no setting written back"),
    # The duty cycle's first send (code 0x10), the write after the intensity's, fails.
    (None, {"OSTREL_FAULT": "send:0x10@1", **FAULT_TEXTS},
     "Memorized LaserDutyCycle '40' refused: Error at KTR_7_SetLaserDC: Bus jammed, "
     "I/O Error Message: SDA held low; the settings after it were not written back"),
])
def test_a_memorized_value_that_cannot_be_used_gives_fault_until_init(
        site, memorized_intensity, adapter, status):
    start, state, database = site
    memorize(start)

    def prepare():
        if memorized_intensity:
            database.put_device_attribute_property(
                DEVICE, {"LaserIntensity": {"__value": [memorized_intensity]}})
        state.unlink()
        # The device made in the test before may be younger than the clocks' tolerance: the
        # record is older.
        shift_record(database, 3600)

    device = start(prepare, **adapter)
    assert device.state() == tango.DevState.FAULT
    assert device.status() == status
    written = {"LaserIntensity": 33.3} if not memorized_intensity else {}
    assert settings(device) == {**POWER_ON, **written}
    if memorized_intensity:
        database.put_device_attribute_property(
            DEVICE, {"LaserIntensity": {"__value": ["33.3"]}})
    device.init()  # tries again
    assert device.state() == tango.DevState.ON, device.status()
    assert settings(device) == dict(SETTINGS)


def test_a_file_database_keeps_the_memorized_settings_too(start_server, tmp_path):
    state = tmp_path / "ktr7-state.json"
    server = start_server([DEVICE], adapter={"OSTREL_SIM_STATE": str(state),
                                             "OSTREL_SIM_UPTIME": "3600"}, route="file")
    server.proxy().write_attribute("LaserIntensity", 20.0)
    assert server.stop() == 0
    database_file = next(arg for arg in server.args if arg.startswith("-file="))[len("-file="):]
    text = open(database_file).read()
    assert "%s/LaserIntensity->__value: 20\n" % DEVICE in text
    assert "%s->SettingsPowerOn: " % DEVICE in text
    state.unlink()  # a device made afresh, powered on an hour after the first
    again = start_server([DEVICE], adapter={"OSTREL_SIM_STATE": str(state)}, route="file",
                         instance=server.instance)
    assert settings(again.proxy())["LaserIntensity"] == 20.0
