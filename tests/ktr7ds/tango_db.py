"""KTR7DS for tests, as a site runs it and as one-device trials run it, without a system service.

TangoDatabase starts a Tango database in a scratch folder: MariaDB on a free loopback port with
Tango's schema (Debian's tango-db), and Tango's database server DataBaseds on another. Servers are
registered in it with tango_admin, and Ktr7ds starts one as a site does: TANGO_HOST=HOST:PORT
KTR7DS INSTANCE. Ktr7ds also starts the trials without a database (-nodb) and with a file
database (-file=). Clients reach a device by the name address() gives.

    with TangoDatabase(folder) as database:
        database.register("lab", {"lab/ktr7/0": {}, "lab/ktr7/5": {"Slot": "5"}})
        server = Ktr7ds(folder, "lab", ["lab/ktr7/0", "lab/ktr7/5"], database=database,
                        adapter={"OSTREL_SIM_SLOT": "0,5"})
        tango.DeviceProxy(server.address("lab/ktr7/5")).read_attribute("ProductNumber")
        assert server.stop() == 0

Used by the tests of KTR7DS (tests/ktr7ds/conftest.py) and of the Python package's Tango transport
and the panel (python/tests/conftest.py). Standard library only; clients need python3-tango.
"""

import os
import shutil
import signal
import socket
import subprocess
import time
from pathlib import Path
from typing import Dict, List, Mapping, Optional, Sequence

# Debian 12's packages: mariadb-server-core, mariadb-client-core, tango-db, tango-test.
MARIADBD = "/usr/sbin/mariadbd"
SCHEMA = Path("/usr/share/dbconfig-common/data/tango-db/install/mysql")
DATABASEDS = "/usr/lib/tango/DataBaseds"
TANGO_TEST = "/usr/lib/tango/TangoTest"
TOOLS = ["mariadb-install-db", "mariadb", "tango_admin"]

START_TIMEOUT_S = 60  # the sanitizer build starts slowly, and so does a busy machine
STOP_TIMEOUT_S = 20
DATABASE = "tango"  # MariaDB's database, user and password for DataBaseds
DATABASE_DEVICE = "sys/database/2"  # DataBaseds's own device; instance 2, as Debian runs it
DATABASE_ADMIN = "dserver/DataBaseds/2"


def free_port() -> int:
    """A TCP port on the loopback address that nothing listens on now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def missing() -> Optional[str]:
    """Why a Tango database cannot be started here, or None."""
    lacking = [tool for tool in TOOLS if shutil.which(tool) is None]
    lacking += [path for path in (MARIADBD, DATABASEDS) if not os.access(path, os.X_OK)]
    if not SCHEMA.is_file():
        lacking.append(str(SCHEMA))
    if lacking:
        return ("no Tango database: %s missing (Debian: mariadb-server-core mariadb-client-core "
                "tango-db)" % ", ".join(lacking))
    return None


def environment(variables: Mapping[str, str] = ()) -> Dict[str, str]:
    """This process's environment without adapter and Tango settings, plus variables."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("OSTREL_") and k != "TANGO_HOST"}
    env.update(variables)
    return env


def wait_until(predicate, timeout_s: float, what: str, process: "Process" = None) -> None:
    """Polls predicate until it holds; raises RuntimeError naming what did not happen (and with
    the process's output when it ended or did not answer)."""
    deadline = time.monotonic() + timeout_s
    while not predicate():
        if process is not None and not process.running():
            raise RuntimeError("%s ended with status %d before %s:\n%s"
                               % (process.name, process.popen.returncode, what, process.output()))
        if time.monotonic() > deadline:
            tail = "" if process is None else ":\n" + process.output()
            raise RuntimeError("%s did not happen within %g s%s" % (what, timeout_s, tail))
        time.sleep(0.1)


class Process:
    """A child process with its output in a log file of its own."""

    def __init__(self, name: str, args: Sequence[str], env: Mapping[str, str], log: Path) -> None:
        self.name = name
        self.log = log
        with open(log, "wb") as output:
            self.popen = subprocess.Popen(list(args), env=dict(env), stdout=output,
                                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def output(self) -> str:
        return self.log.read_text(errors="replace")

    def running(self) -> bool:
        return self.popen.poll() is None

    def stop(self, how: int = signal.SIGTERM) -> int:
        """Sends how (unless the process has ended), waits, and kills it after STOP_TIMEOUT_S;
        its exit status (negative: the signal that ended it)."""
        if self.running():
            self.popen.send_signal(how)
        try:
            return self.popen.wait(STOP_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            self.popen.kill()
            return self.popen.wait()


def _succeeds(args: Sequence[str], **options) -> bool:
    return subprocess.run(list(args), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          **options).returncode == 0


def _run(args: Sequence[str], what: str, **options) -> None:
    done = subprocess.run(list(args), capture_output=True, text=True, **options)
    if done.returncode != 0:
        raise RuntimeError("%s failed (status %d): %s\n%s"
                           % (what, done.returncode, " ".join(args), done.stdout + done.stderr))


class TangoDatabase:
    """A Tango database of its own in folder: MariaDB on a free loopback port with Tango's schema
    in the database "tango", and DataBaseds on another free loopback port; host is its TANGO_HOST.
    Started by the constructor, stopped by stop() (or at the end of a with block)."""

    def __init__(self, folder: Path) -> None:
        reason = missing()
        if reason:
            raise RuntimeError(reason)
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self._mariadb: Optional[Process] = None
        self._databaseds: Optional[Process] = None
        try:
            self._start_mariadb()
            self._start_databaseds()
        except BaseException:
            self.stop()
            raise

    def __enter__(self) -> "TangoDatabase":
        return self

    def __exit__(self, *exception) -> None:
        self.stop()

    def _start_mariadb(self) -> None:
        data = self.folder / "mariadb"
        self.socket = self.folder / "mariadb.sock"
        self.mariadb_port = free_port()
        # As root MariaDB must be told that it may run as root; as anyone else it runs as them.
        user = ["--user=root"] if os.geteuid() == 0 else []
        # --force: everything here goes by IP address, so a machine whose own name (or localhost)
        # does not resolve, as in a fresh root without /etc/hosts, needs no name lookup either.
        _run(["mariadb-install-db", "--no-defaults", "--datadir=%s" % data, *user,
              "--auth-root-authentication-method=normal", "--skip-test-db",
              "--skip-name-resolve", "--force", "--innodb-log-file-size=8M"],
             "mariadb-install-db", cwd=self.folder)
        self._mariadb = Process(
            "mariadbd",
            [MARIADBD, "--no-defaults", "--datadir=%s" % data, "--socket=%s" % self.socket,
             "--port=%d" % self.mariadb_port, "--bind-address=127.0.0.1", "--skip-name-resolve",
             "--innodb-log-file-size=8M", *user],
            environment(), self.folder / "mariadbd.log")
        client = ["mariadb", "--no-defaults", "--socket=%s" % self.socket, "--user=root"]
        wait_until(lambda: _succeeds(client + ["-e", "SELECT 1"]), START_TIMEOUT_S,
                   "MariaDB answering", self._mariadb)
        _run(client + ["-e", "CREATE DATABASE {0}; CREATE USER '{0}'@'127.0.0.1' IDENTIFIED BY "
                       "'{0}'; GRANT ALL ON {0}.* TO '{0}'@'127.0.0.1';".format(DATABASE)],
             "creating the database")
        with open(SCHEMA, "rb") as schema:
            _run(client + [DATABASE], "loading Tango's schema", stdin=schema)

    def _start_databaseds(self) -> None:
        self.port = free_port()
        self.host = "127.0.0.1:%d" % self.port
        variables = {"MYSQL_HOST": "127.0.0.1:%d" % self.mariadb_port, "MYSQL_USER": DATABASE,
                     "MYSQL_PASSWORD": DATABASE, "MYSQL_DATABASE": DATABASE}
        # A core dump of its own would litter the folder the tests run in.
        self._databaseds = Process(
            "DataBaseds",
            ["sh", "-c", 'ulimit -c 0; exec "$0" "$@"', DATABASEDS, "2",
             "-ORBendPoint", "giop:tcp:127.0.0.1:%d" % self.port],
            environment(variables), self.folder / "databaseds.log")
        wait_until(lambda: _succeeds(["tango_admin", "--ping-database"],
                                     env=self.client_environment()),
                   START_TIMEOUT_S, "DataBaseds answering", self._databaseds)

    def client_environment(self, variables: Mapping[str, str] = ()) -> Dict[str, str]:
        """environment(variables) with this database's TANGO_HOST."""
        return {**environment(variables), "TANGO_HOST": self.host}

    def register(self, instance: str, devices: Mapping[str, Mapping[str, str]],
                 server: str = "KTR7DS", tango_class: str = "KTR7") -> None:
        """Registers server/instance with its devices of tango_class, each with its properties,
        as a site does with tango_admin."""
        env = self.client_environment()
        _run(["tango_admin", "--add-server", "%s/%s" % (server, instance), tango_class,
              ",".join(devices)], "registering %s/%s" % (server, instance), env=env)
        for device, properties in devices.items():
            for name, value in properties.items():
                _run(["tango_admin", "--add-property", device, name, value],
                     "setting %s of %s" % (name, device), env=env)

    def address(self, device: str) -> str:
        """A device's name for a client in this database, whatever its TANGO_HOST."""
        return "tango://%s/%s" % (self.host, device)

    def stop(self) -> None:
        """Stops DataBaseds, then MariaDB. DataBaseds ends by its admin device's Kill command:
        it aborts on SIGTERM."""
        if self._databaseds is not None and self._databaseds.running():
            try:
                import tango

                tango.DeviceProxy(self.address(DATABASE_ADMIN)).command_inout("Kill")
                self._databaseds.popen.wait(STOP_TIMEOUT_S)
            except Exception:  # noqa: BLE001 - whatever went wrong, it must end
                self._databaseds.stop(signal.SIGKILL)
        if self._mariadb is not None:
            self._mariadb.stop()
        self._databaseds = self._mariadb = None


class Ktr7ds:
    """One KTR7DS process, against a simulated adapter with the variables adapter, started as a
    site starts it (database: registered there; TANGO_HOST=HOST:PORT KTR7DS INSTANCE), with a
    file database (database_file), or without a database (neither: its one device at slot 0).
    Without a Tango database its CORBA endpoint is a free loopback port, on which Tango puts its
    event channel too; with one, endpoint (e.g. giop:tcp:127.0.0.1:) may put it there as well.
    The constructor returns when every device answers: a server exports its devices one by
    one."""

    def __init__(self, program: str, folder: Path, instance: str, devices: Sequence[str],
                 adapter: Mapping[str, str] = (), database: Optional[TangoDatabase] = None,
                 database_file: Optional[Path] = None, endpoint: Optional[str] = None) -> None:
        self.devices: List[str] = list(devices)
        self.database = database
        self.args = [program, instance]
        variables = dict(adapter)
        if database is not None:
            env = database.client_environment(variables)
            self.port = None
        else:
            env = environment(variables)
            self.port = free_port()
            if database_file is not None:
                self.args.append("-file=%s" % database_file)
            else:
                self.args += ["-nodb", "-dlist", ",".join(self.devices)]
            endpoint = "giop:tcp:127.0.0.1:%d" % self.port
        if endpoint:
            self.args += ["-ORBendPoint", endpoint]
        self.process = Process("KTR7DS %s" % instance, self.args, env,
                               Path(folder) / ("ktr7ds-%s-%d.log" % (instance, time.time_ns())))
        self.stop_seconds: Optional[float] = None
        wait_until(self._answers, START_TIMEOUT_S, "KTR7DS answering", self.process)

    def _answers(self) -> bool:
        import tango

        try:
            for device in self.devices:
                self.proxy(device).ping()
            return True
        except tango.DevFailed:
            return False

    def address(self, device: Optional[str] = None) -> str:
        """The name a client gives the device (the first when None)."""
        device = device or self.devices[0]
        if self.database is not None:
            return self.database.address(device)
        return "tango://127.0.0.1:%d/%s#dbase=no" % (self.port, device)

    def proxy(self, device: Optional[str] = None):
        import tango

        return tango.DeviceProxy(self.address(device))

    def output(self) -> str:
        return self.process.output()

    def stop(self) -> int:
        """Ends the server as Tango servers are ended (SIGTERM); its exit status. stop_seconds is
        how long it took."""
        if self.process.running():
            began = time.monotonic()
            status = self.process.stop()
            self.stop_seconds = time.monotonic() - began
            return status
        return self.process.popen.returncode
