/* plain-walk ROOT: the floor for a set-up, a single-threaded walk of ROOT that watches every
 * folder with inotify_add_watch and does nothing else; prints its time in milliseconds. */
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <time.h>

/* Walks depth first with one shared path buffer: each folder name is appended after length and the
   terminator is put back on return; returns how many folders got a watch. */
static int watchAll(int fd, char* path, size_t length) {
    /* A folder whose watch fails is still walked but counts 0. */
    int folders = inotify_add_watch(fd, path, IN_CREATE) >= 0;
    DIR* dir = opendir(path);
    if (!dir)
        return folders;
    struct dirent* entry;
    while ((entry = readdir(dir))) {
        /* Only entries reported as DT_DIR are followed, so DT_UNKNOWN entries and links to folders
           are skipped. */
        if (entry->d_type != DT_DIR || !strcmp(entry->d_name, ".") || !strcmp(entry->d_name, ".."))
            continue;
        size_t const name = strlen(entry->d_name);
        /* The slash, name and terminator must fit in 4096 bytes: length 4090 with a 5-character
           name needs byte 4096, so it is skipped. */
        if (length + 1 + name >= 4096)
            continue;
        path[length] = '/';
        memcpy(path + length + 1, entry->d_name, name + 1);
        folders += watchAll(fd, path, length + 1 + name);
        path[length] = '\0';
    }
    closedir(dir);
    return folders;
}

int main(int argc, char** argv) {
    if (argc != 2 || strlen(argv[1]) >= 4096) {
        fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    char path[4096];
    strcpy(path, argv[1]);
    struct timespec start, end;
    /* The timed span includes inotify_init1. */
    clock_gettime(CLOCK_MONOTONIC, &start);
    int const fd = inotify_init1(IN_CLOEXEC);
    int const folders = watchAll(fd, path, strlen(path));
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("%.2f %d\n", (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6, folders);
    return 0;
}
