// KTR7DS: the KTR-7's Tango device server. Started as Tango starts every server:
//   KTR7DS INSTANCE                        devices registered in the Tango database (TANGO_HOST)
//   KTR7DS INSTANCE -file=ktr7.db          devices and their Slot properties from a file
//   KTR7DS INSTANCE -nodb -dlist D/F/M -ORBendPoint giop:tcp:127.0.0.1:PORT   one device, slot 0
// The adapter is the one every program here uses, chosen by its environment (OSTREL_BUS).
#include <tango.h>

#include <iostream>

#include "ktr7_device.h"
#include "libraries.h"

void Tango::DServer::class_factory() {
    add_class(ktr7ds::Ktr7Class::Instance());
}

int main(int argc, char *argv[]) {
    for (const ktr7::Library &library : ktr7::kLibraries) {
        if (!ktr7::VersionAccepted(library, library.version())) {
            std::cerr << "KTR7DS: the adapter library's or the device library's major version is "
                         "not "
                      << library.accepted_major << "\n";
            return 2;
        }
    }
    try {
        Tango::Util *util = Tango::Util::init(argc, argv);
        util->server_init(false);
        std::cout << "Ready to accept request" << std::endl;
        util->server_run();
    } catch (std::bad_alloc &) {
        std::cerr << "KTR7DS: out of memory\n";
        return 1;
    } catch (CORBA::Exception &e) {
        Tango::Except::print_exception(e);
        std::cerr << "KTR7DS: the server could not start\n";
        return 1;
    }
    Tango::Util::instance()->server_cleanup();
    return 0;
}
