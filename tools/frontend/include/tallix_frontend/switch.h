/** @file
 * The switch a program outside C++ opens (the Python package, through
 * ctypes): the simulated switch inside the calling process, or a running
 * tallix-statsd reached through its run directory, with the same choices and
 * messages as the programs' own --embedded and --connect. Once a switch is
 * open, the library's client functions (tallix/client.h) and the platform's
 * port list and port changes (tallix_platform/ports.h) reach it with any
 * transport handle.
 *
 * The transport and the port table are one per process: every switch open
 * at once in a process is the same switch (the one embedded switch, or one
 * run directory), and each open of it counts until its close. Opening
 * another while one is open is refused with EBUSY. Every function here is
 * safe to call from several threads at once; none prints anything or lets
 * an exception out.
 */
#ifndef TALLIX_FRONTEND_SWITCH_H
#define TALLIX_FRONTEND_SWITCH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* NOLINTBEGIN(modernize-use-using): a C header */

/** An open switch, freed by tallix_switch_close(). */
typedef struct TallixSwitch TallixSwitch;

/** Opens the embedded simulated switch: `chassis_file` (NULL or "" for the
 * default chassis), its clock moving only by tallix_switch_advance() when
 * `manual_clock` is non-zero, its traffic drawn from `seed`.
 * @param[out] out the switch on success; untouched otherwise
 * @param[out] why on failure the reason, NUL-terminated within `why_len`
 *             bytes (either may be 0/NULL)
 * @retval 0 open
 * @retval EBUSY another switch is open in this process
 * @retval ENOENT the chassis file cannot be read or parsed
 * @retval ENOMEM out of memory */
int tallix_switch_open_embedded(const char* chassis_file, int manual_clock, uint64_t seed, TallixSwitch** out,
                                char* why, size_t why_len);

/** Opens the tallix-statsd of run directory `run_dir` (NULL or "": the
 * default run directory) and learns its ports through `handle`, within the
 * transport's wait.
 * @retval 0 open
 * @retval EBUSY another switch is open in this process
 * @retval ENOTDIR the directory is missing or unsafe (the reason in `why`)
 * @retval ECONNREFUSED no daemon answered (the reason in `why`)
 * @retval ENOMEM out of memory */
int tallix_switch_open_daemon(const char* run_dir, uint32_t handle, TallixSwitch** out, char* why,
                              size_t why_len);

/** Closes one open; the last close of the embedded switch stops it, and of a
 * daemon's puts the in-process transport back. No exchange of this switch
 * may be running. NULL does nothing. */
void tallix_switch_close(TallixSwitch* sw);

/** Moves a manual clock by `ns` nanoseconds: the embedded switch's directly,
 * a daemon's (started with --manual-clock) through `handle`. 0 or an errno
 * of the transport. */
int tallix_switch_advance(TallixSwitch* sw, uint32_t handle, uint64_t ns);

/** Sets what one unit of the library's wait values lasts, in microseconds
 * (the library waits 10 units for a get of up to 10 ports, 50 for the rest),
 * for the whole process; 0 puts back the default of 100 ms. */
void tallix_switch_set_wait_unit(uint64_t unit_us);

/* NOLINTEND(modernize-use-using) */

#ifdef __cplusplus
}
#endif

#endif
