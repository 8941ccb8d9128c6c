/* A stand-in for a real Ostrel.dll, built in the ways such a DLL may be (see run): just enough
 * adapter for KTR-7-Test to find a KTR-7 in the selected slot and read its firmware version and
 * product identification. Every call checks its constant arguments, so that arguments that do
 * not arrive as passed show as a failure. STANDIN_CALL is the calling convention. */
#include <stdint.h>
#include <string.h>

#ifndef EXPORT
#define EXPORT __declspec(dllexport)
#endif

enum { kInvalid = -2, kIdentification = 0x00, kProductId = 0x01, kFirmwareVersion = 0x03 };

static uint8_t slot;
static int code = -1; /* the command code of the read under way */
static const char *error = "none";

static int32_t Refuse(const char *what) {
    error = what;
    return kInvalid;
}

EXPORT uint16_t STANDIN_CALL Ostrel_Version(void) {
    return 0x0102;
}

EXPORT int32_t STANDIN_CALL Ostrel_Open(void) {
    return 0;
}

EXPORT int32_t STANDIN_CALL Ostrel_Flush_LPT(void) {
    code = -1;
    return 0;
}

EXPORT const char *STANDIN_CALL Ostrel_ErrorMessage(void) {
    return error;
}

EXPORT const char *STANDIN_CALL Ostrel_IO_ErrorMessage(void) {
    return "stand-in";
}

EXPORT int32_t STANDIN_CALL Ostrel_GetSlot(uint8_t *selected, int32_t one, int32_t zero) {
    if (selected == NULL || one != 1 || zero != 0) return Refuse("GetSlot arguments");
    *selected = slot;
    return 0;
}

EXPORT int32_t STANDIN_CALL Ostrel_SetSlot(uint8_t selected, int32_t one, int32_t zero) {
    if (one != 1 || zero != 0) return Refuse("SetSlot arguments");
    slot = selected;
    return 0;
}

EXPORT int32_t STANDIN_CALL Ostrel_Check(int32_t one, uint8_t *present) {
    if (one != 1 || present == NULL) return Refuse("Check arguments");
    *present = 1;
    return 0;
}

#ifdef STANDIN_SEND_TAKES_12_BYTES
/* A DLL whose Ostrel_Send has another argument list than the tools' declaration. */
EXPORT int32_t STANDIN_CALL Ostrel_Send(const uint8_t *data, int32_t count, int32_t final) {
    return data != NULL && count > 0 && final >= 0 ? 0 : kInvalid;
}
#else
EXPORT int32_t STANDIN_CALL Ostrel_Send(int32_t one, const uint8_t *data, int32_t count,
                                        int32_t final) {
    if (one != 1 || data == NULL || count < 1 || count > 3 || (final != 0 && final != 1)) {
        return Refuse("Send arguments");
    }
    code = final == 0 ? data[0] : -1;
    return 0;
}
#endif

EXPORT int32_t STANDIN_CALL Ostrel_Receive(int32_t one, uint8_t *data, int32_t count,
                                           int32_t final) {
    static const uint8_t kIdentificationWord[2] = {0x58, 0x96};
    static const uint8_t kVersion[2] = {0x03, 0x02};
    if (one != 1 || data == NULL || count != 2 || final != 1) return Refuse("Receive arguments");
    if (code == kIdentification) {
        memcpy(data, kIdentificationWord, 2);
    } else if (code == kFirmwareVersion) {
        memcpy(data, kVersion, 2);
    } else {
        return Refuse("Receive without a read under way");
    }
    code = -1;
    return 0;
}

#ifndef STANDIN_WITHOUT_RECEIVE_STRING
EXPORT int32_t STANDIN_CALL Ostrel_ReceiveString(int32_t one, char *text, int32_t max_length,
                                                 int32_t final) {
    static const char kId[] = "stand-in Ostrel.dll";
    if (one != 1 || text == NULL || max_length != 81 || final != 1 || code != kProductId) {
        return Refuse("ReceiveString arguments");
    }
    memcpy(text, kId, sizeof kId);
    code = -1;
    return 0;
}
#endif
