#include "AlsaDeviceEnumeration.h"

#include "AlsaErrors.h"
#include "AlsaHandles.h"

#include "base/core/StringBuilder.h"
#include "base/core/TextDecodingException.h"
#include "base/core/TextEncoding.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace zul::preferences {

using base::core::String;
using base::core::StringBuilder;

namespace {

// A name as the driver reports it. Drivers are not held to UTF-8: a name that is not valid UTF-8
// is read byte by byte as Latin-1, so that such a card neither ends the listing nor hides the
// cards after it, and its id is the same at every listing.
String alsaName(char const* bytes) {
    try {
        return String(bytes);
    } catch (base::core::TextDecodingException const&) {
        return String(bytes, base::core::TextEncoding::getLatin1());
    }
}

// The first of a name is 0 (no suffix); the second 2, the third 3, and so on.
int duplicateNumber(std::map<String, int>& seen, String const& name) {
    auto const found = seen.find(name);
    if (found == seen.end()) {
        seen.emplace(name, 1);
        return 0;
    }
    return ++found->second;
}

void appendDuplicateSuffix(StringBuilder& text, int duplicate) {
    if (duplicate >= 2)
        text + " [" + duplicate + "]";
}

// Lists the playback PCMs of one open card; false when the visitor ended the listing.
bool visitCardPcms(snd_ctl_t* control, int card, std::map<String, int>& cardNames, AlsaPcmDeviceVisitor const& visit) {
    CardInfo cardInfo;
    PcmInfo pcmInfo;
    {
        snd_ctl_card_info_t* card = nullptr;
        snd_pcm_info_t* pcm = nullptr;
        if (snd_ctl_card_info_malloc(&card) < 0 || snd_pcm_info_malloc(&pcm) < 0) {
            snd_ctl_card_info_free(card);
            snd_pcm_info_free(pcm);
            logError(alsaErrorText(String("snd_ctl_card_info()"), -ENOMEM));
            return true;
        }
        cardInfo.reset(card);
        pcmInfo.reset(pcm);
    }
    int err = snd_ctl_card_info(control, cardInfo.get());
    if (err < 0) {
        logError(alsaErrorText(String("snd_ctl_card_info()"), err));
        return true;
    }
    String const cardName = alsaName(snd_ctl_card_info_get_name(cardInfo.get()));
    String const driver = alsaName(snd_ctl_card_info_get_driver(cardInfo.get()));
    String const components = alsaName(snd_ctl_card_info_get_components(cardInfo.get()));
    int const cardDuplicate = duplicateNumber(cardNames, cardName);
    std::map<String, int> pcmNames;

    int device = -1;
    while (snd_ctl_pcm_next_device(control, &device) >= 0 && device >= 0) {
        std::memset(pcmInfo.get(), 0, snd_pcm_info_sizeof());
        snd_pcm_info_set_device(pcmInfo.get(), unsigned(device));
        snd_pcm_info_set_subdevice(pcmInfo.get(), 0);
        snd_pcm_info_set_stream(pcmInfo.get(), SND_PCM_STREAM_PLAYBACK);
        err = snd_ctl_pcm_info(control, pcmInfo.get());
        if (err < 0) {
            logError(alsaErrorText(String("snd_ctl_pcm_info()"), err));
            continue;
        }
        String const pcmName = alsaName(snd_pcm_info_get_name(pcmInfo.get()));
        int const pcmDuplicate = duplicateNumber(pcmNames, pcmName);
        String const path = StringBuilder() + "hw:" + card + "," + device;
        StringBuilder displayName;
        displayName + cardName;
        appendDuplicateSuffix(displayName, cardDuplicate);
        displayName + " / " + pcmName;
        appendDuplicateSuffix(displayName, pcmDuplicate);
        String const id = StringBuilder() + cardName + ";" + pcmName + ";" + components + ";" + driver + ";" +
                          cardDuplicate + ";" + device;
        if (!visit(String(displayName), id, path))
            return false;
    }
    return true;
}

}  // namespace

void forEachAlsaPcmDevice(AlsaPcmDeviceVisitor const& visit) {
    std::map<String, int> cardNames;
    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0) {
        char controlName[16];
        std::snprintf(controlName, sizeof controlName, "hw:%d", card);
        snd_ctl_t* control = nullptr;
        int const err = snd_ctl_open(&control, controlName, 0);
        if (err < 0) {
            logError(alsaErrorText(String("snd_ctl_open()"), err));
            continue;
        }
        ControlHandle const closeAtEnd(control);
        if (!visitCardPcms(control, card, cardNames, visit))
            return;
    }
}

String alsaGetHardwarePathForNameId(String const& nameId) {
    String found;
    forEachAlsaPcmDevice([&](String const&, String const& id, String const& path) {
        if (id != nameId)
            return true;
        found = path;
        return false;
    });
    return found;
}

}  // namespace zul::preferences
