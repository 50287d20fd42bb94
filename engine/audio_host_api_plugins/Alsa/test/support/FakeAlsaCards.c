/*
 * Stands in for alsa-lib's control interface, so that card and PCM enumeration sees a catalogue of
 * fake cards. Loaded before alsa-lib (LD_PRELOAD, or as a library the test program needs), it
 * defines the control calls a device listing makes and fills the kernel's info structs, whose
 * getters are alsa-lib's own.
 *
 * FAKE_ALSA_CARDS names the catalogue, read again whenever a listing starts (snd_card_next from
 * -1). One entry per line, fields separated by '|':
 *   card|NUMBER|NAME|DRIVER|COMPONENTS|FAILURE      FAILURE: empty, ctl_open or card_info
 *   pcm|DEVICE|NAME|STREAMS|FAILURE                 STREAMS: playback, capture or both;
 *                                                   FAILURE: empty or pcm_info
 * A pcm line belongs to the card above it. FAKE_ALSA_CONTROL_LOG, when set, names a file that
 * gets one line per control call ("open hw:0", "close hw:0", "pcm_info 0 3").
 *
 * FAKE_ALSA_ONLY_ACCESS, when set, is the one access (its number in snd_pcm_access_t) that
 * snd_pcm_hw_params_test_access accepts for the program's own calls, as from a card that offers
 * only that access; alsa-lib's inner calls are not affected.
 */

#include <sound/asound.h>

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* alsa-lib's header cannot be used beside the kernel's; its info types are these kernel structs. */
typedef struct fake_control snd_ctl_t;
typedef struct snd_ctl_card_info snd_ctl_card_info_t;
typedef struct snd_pcm_info snd_pcm_info_t;

#define MAX_CARDS 16
#define MAX_PCMS 16

struct fake_pcm {
    int device;
    char name[80];
    int playback;
    int capture;
    int failInfo;
};

struct fake_card {
    int number;
    char name[32];
    char driver[16];
    char components[128];
    int failOpen;
    int failInfo;
    int pcmCount;
    struct fake_pcm pcms[MAX_PCMS];
};

/* What snd_ctl_open hands out instead of alsa-lib's handle. */
struct fake_control {
    unsigned magic;
    int card;
};

#define FAKE_CONTROL_MAGIC 0xFA4EC71Au

static struct fake_card cards[MAX_CARDS];
static int cardCount;

static void logCall(char const* format, int a, int b) {
    char const* path = getenv("FAKE_ALSA_CONTROL_LOG");
    if (!path || !*path)
        return;
    FILE* log = fopen(path, "ae");
    if (!log)
        return;
    fprintf(log, format, a, b);
    fputc('\n', log);
    fclose(log);
}

static void copyField(char* target, size_t size, char const* value) {
    snprintf(target, size, "%s", value ? value : "");
}

static void loadCatalogue(void) {
    cardCount = 0;
    char const* path = getenv("FAKE_ALSA_CARDS");
    FILE* file = path ? fopen(path, "re") : NULL;
    if (!file)
        return;
    char line[512];
    while (fgets(line, sizeof line, file)) {
        line[strcspn(line, "\n")] = 0;
        char* rest = line;
        char* fields[6] = {0};
        for (int i = 0; i < 6 && rest; ++i)
            fields[i] = strsep(&rest, "|");
        if (!fields[0] || !fields[1])
            continue;
        if (strcmp(fields[0], "card") == 0 && cardCount < MAX_CARDS) {
            struct fake_card* card = &cards[cardCount++];
            memset(card, 0, sizeof *card);
            card->number = atoi(fields[1]);
            copyField(card->name, sizeof card->name, fields[2]);
            copyField(card->driver, sizeof card->driver, fields[3]);
            copyField(card->components, sizeof card->components, fields[4]);
            card->failOpen = fields[5] && strcmp(fields[5], "ctl_open") == 0;
            card->failInfo = fields[5] && strcmp(fields[5], "card_info") == 0;
        } else if (strcmp(fields[0], "pcm") == 0 && cardCount > 0 && cards[cardCount - 1].pcmCount < MAX_PCMS) {
            struct fake_card* card = &cards[cardCount - 1];
            struct fake_pcm* pcm = &card->pcms[card->pcmCount++];
            memset(pcm, 0, sizeof *pcm);
            pcm->device = atoi(fields[1]);
            copyField(pcm->name, sizeof pcm->name, fields[2]);
            char const* streams = fields[3] ? fields[3] : "both";
            pcm->playback = strcmp(streams, "capture") != 0;
            pcm->capture = strcmp(streams, "playback") != 0;
            pcm->failInfo = fields[4] && strcmp(fields[4], "pcm_info") == 0;
        }
    }
    fclose(file);
}

static struct fake_card* findCard(int number) {
    for (int i = 0; i < cardCount; ++i)
        if (cards[i].number == number)
            return &cards[i];
    return NULL;
}

static struct fake_card* cardOf(snd_ctl_t* ctl) {
    struct fake_control* control = (struct fake_control*)ctl;
    if (!control || control->magic != FAKE_CONTROL_MAGIC)
        return NULL;
    return findCard(control->card);
}

int snd_card_next(int* rcard) {
    if (!rcard)
        return -EINVAL;
    if (*rcard == -1)
        loadCatalogue();
    int next = -1;
    for (int i = 0; i < cardCount; ++i)
        if (cards[i].number > *rcard && (next == -1 || cards[i].number < next))
            next = cards[i].number;
    *rcard = next;
    return 0;
}

int snd_ctl_open(snd_ctl_t** ctlp, char const* name, int mode) {
    (void)mode;
    int number;
    if (sscanf(name, "hw:%d", &number) != 1)
        return -ENOENT;
    logCall("open hw:%d", number, 0);
    struct fake_card* card = findCard(number);
    if (!card)
        return -ENOENT;
    if (card->failOpen)
        return -ENODEV;
    struct fake_control* control = calloc(1, sizeof *control);
    if (!control)
        return -ENOMEM;
    control->magic = FAKE_CONTROL_MAGIC;
    control->card = number;
    *ctlp = (snd_ctl_t*)control;
    return 0;
}

int snd_ctl_close(snd_ctl_t* ctl) {
    struct fake_control* control = (struct fake_control*)ctl;
    if (!control || control->magic != FAKE_CONTROL_MAGIC)
        return -EBADFD;
    logCall("close hw:%d", control->card, 0);
    control->magic = 0;
    free(control);
    return 0;
}

int snd_ctl_card_info(snd_ctl_t* ctl, snd_ctl_card_info_t* info) {
    struct fake_card* card = cardOf(ctl);
    if (!card)
        return -EBADFD;
    if (card->failInfo)
        return -EIO;
    struct snd_ctl_card_info* kernel = (struct snd_ctl_card_info*)info;
    memset(kernel, 0, sizeof *kernel);
    kernel->card = card->number;
    copyField((char*)kernel->id, sizeof kernel->id, card->driver);
    copyField((char*)kernel->driver, sizeof kernel->driver, card->driver);
    copyField((char*)kernel->name, sizeof kernel->name, card->name);
    copyField((char*)kernel->longname, sizeof kernel->longname, card->name);
    copyField((char*)kernel->mixername, sizeof kernel->mixername, card->name);
    copyField((char*)kernel->components, sizeof kernel->components, card->components);
    return 0;
}

int snd_ctl_pcm_next_device(snd_ctl_t* ctl, int* device) {
    struct fake_card* card = cardOf(ctl);
    if (!card || !device)
        return -EBADFD;
    int next = -1;
    for (int i = 0; i < card->pcmCount; ++i)
        if (card->pcms[i].device > *device && (next == -1 || card->pcms[i].device < next))
            next = card->pcms[i].device;
    *device = next;
    return 0;
}

int snd_ctl_pcm_info(snd_ctl_t* ctl, snd_pcm_info_t* info) {
    struct fake_card* card = cardOf(ctl);
    if (!card)
        return -EBADFD;
    struct snd_pcm_info* kernel = (struct snd_pcm_info*)info;
    logCall("pcm_info %d %d", card->number, (int)kernel->device);
    for (int i = 0; i < card->pcmCount; ++i) {
        struct fake_pcm* pcm = &card->pcms[i];
        if (pcm->device != (int)kernel->device)
            continue;
        if (pcm->failInfo)
            return -EIO;
        int const wanted = kernel->stream == SNDRV_PCM_STREAM_PLAYBACK ? pcm->playback : pcm->capture;
        if (!wanted || kernel->subdevice != 0)
            return -ENOENT;
        kernel->card = card->number;
        copyField((char*)kernel->id, sizeof kernel->id, pcm->name);
        copyField((char*)kernel->name, sizeof kernel->name, pcm->name);
        copyField((char*)kernel->subname, sizeof kernel->subname, "subdevice #0");
        kernel->subdevices_count = 1;
        kernel->subdevices_avail = 1;
        return 0;
    }
    return -ENXIO;
}

int snd_pcm_hw_params_test_access(void* pcm, void* params, int access) {
    char const* only = getenv("FAKE_ALSA_ONLY_ACCESS");
    if (only && *only && atoi(only) != access)
        return -EINVAL;
    /* alsa-lib may come with a plug-in the program loaded itself, out of RTLD_NEXT's reach. */
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    int (*real)(void*, void*, int) =
        alsa ? (int (*)(void*, void*, int))dlsym(alsa, "snd_pcm_hw_params_test_access") : NULL;
    int const result = real ? real(pcm, params, access) : -ENOSYS;
    if (alsa)
        dlclose(alsa);
    return result;
}
