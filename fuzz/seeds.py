#!/usr/bin/env python3
"""Writes the seed corpus of the three fuzz targets into fuzz/corpus/<target>/.

Every input starts with the control byte of fuzzharness.h: bits 0-1 the start request
(0: 40 °C stage, 1: 70 °C stage, 2: none, 3: no stage), bits 2-7 the read size (0: all)."""
import pathlib

STAGE40, STAGE70, NO_TEST, NO_STAGE = 0, 1, 2, 3


def control(stage, read_size=0):
    return bytes([(read_size << 2) | stage])


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def temperature_frame(sensor, good=True):
    frame = bytearray(35)
    frame[0:6] = b"\xa5\x5a\x02\x04\x10\x1b"
    for i in range(6, 25):
        frame[i] = (i * 7) & 0xFF
    frame[25] = sensor
    crc = crc16(frame[2:33]) ^ (0 if good else 0x0101)
    frame[33], frame[34] = crc & 0xFF, crc >> 8
    return bytes(frame)


PROMPT = b"root@bmc:~# "


def reply(temps, upper=False, per_line=16):
    pairs = [(0xFF if t is None else t, 0) for t in temps]
    digits = [b"%02x" % b for pair in pairs for b in pair]
    if upper:
        digits = [d.upper() for d in digits]
    lines = [b" " + b" ".join(digits[i:i + per_line]) for i in range(0, len(digits), per_line)]
    return b"\r\n".join(lines) + b"\r\n" + PROMPT


def record(link, data):
    """One record of the worker target: link 0 is the CPLD link, 1 the BMC link."""
    out = b""
    for i in range(0, len(data), 127):
        chunk = data[i:i + 127]
        out += bytes([(0x80 if link else 0) | len(chunk)]) + chunk
    return out


GARBAGE = bytes((i * 37 + 11) & 0xFF for i in range(40)).replace(b"\xa5", b"\x00")
FALSE_SYNCS = b"\xa5\x5a\x00\x00\x07\x00" * 3 + b"\xa5\x5a\xa5\x5a\xa5\x5a"
WARM = [60, 62, 61, 63, 59, 61] + [55] * 18
HOT = [73, 74, 73, 74, 73, 74] + [70] * 18

cpld = {
    "two_good_frames": control(NO_TEST) + temperature_frame(30) + temperature_frame(31),
    "one_byte_reads": control(NO_TEST, 1) + temperature_frame(42),
    "bad_crc_then_switch": control(STAGE70, 7) + temperature_frame(75, False)
    + temperature_frame(75),
    "garbage_then_frame_40": control(STAGE40) + GARBAGE + temperature_frame(45),
    "false_syncs_then_frame": control(STAGE70, 5) + FALSE_SYNCS + temperature_frame(70),
    "split_sync_pair": control(NO_TEST, 7) + b"\x01\x02\x03\x04\x05\x06\xa5"
    + temperature_frame(20)[1:] + temperature_frame(21),
    "five_bytes": control(NO_TEST) + b"\x00\x11\x22\x33\xa5",
    "partial_frame": control(STAGE70) + temperature_frame(80)[:34],
    "sensor_200": control(STAGE40, 3) + temperature_frame(0xC8),
    "no_stage_hot": control(NO_STAGE) + temperature_frame(99),
}

bmc = {
    "reply_70": control(STAGE70) + reply(HOT),
    "reply_small_reads": control(STAGE70, 3) + reply(WARM),
    "two_replies_one_read": control(STAGE40) + reply([35] * 24) + reply([40] * 24),
    "upper_case_one_line": control(STAGE70) + reply(HOT, upper=True, per_line=48),
    "short_reply": control(STAGE70) + reply(HOT[:23] + [None])[:-len(PROMPT) - 6]
    + b"\r\n" + PROMPT,
    "long_reply": control(STAGE70) + reply(HOT).replace(PROMPT, b" 00\r\n" + PROMPT),
    "all_nan": control(STAGE70) + reply([None] * 24),
    "stty_then_reply": control(STAGE40, 11) + b"stty -echo\r\n" + PROMPT + reply([42, 43] + [None] * 22),
    "utf8_prompt": control(STAGE70) + reply(WARM).replace(PROMPT, "root@主机:~# ".encode())
    + reply(HOT),
    "silent_console": control(STAGE70, 17) + b"\r\nbmc login: " * 40,
    "head_without_hash": control(NO_TEST, 9) + b"root@bmc:~$ " * 20 + b"#",
    "edges_254_0": control(NO_STAGE) + reply([254, 0] * 12),
    "replies_after_stall": control(STAGE70, 37) + b"stty -echo\r\n" + PROMPT + reply(WARM)
    + reply(HOT) + reply([None] * 24) + reply(WARM),
    "digit_lost": control(STAGE70) + reply(HOT).replace(b" 49 ", b" 4 ", 1) + reply(WARM),
    "vt220_bracketed_paste": control(STAGE70, 5) + b"\x1b[?2004l\r"
    + reply(HOT).replace(PROMPT, b"\x1b[?2004h" + PROMPT),
    "xterm_title_prompt": control(STAGE40, 19) + reply(WARM).replace(
        PROMPT, b"\x1b]0;root@bmc: ~\x07\x1b[01;31mroot@\x1b[00mbmc:~# ") + b"\x1b]2;12 ab\x1b\\",
    "echoed_poll_line": control(STAGE70) + b"ipmitool raw 0x36 0x6c 0xdf 0xdd 0x00 0x03\r\n"
    + reply(HOT),
    "kernel_message_inside": control(STAGE70, 23) + reply(WARM).replace(
        b"\r\n", b"\r\n[ 1234.567890] usb 1-1: new high-speed USB device number 2\r\n", 1),
    "nul_and_del_inside": control(STAGE70, 13) + reply(HOT).replace(b" ", b"\x00", 3)
    .replace(b"4", b"4\x7f", 2),
    "wall_message_root_at": control(STAGE70, 29) + reply(WARM)
    + b"\r\nBroadcast message from root@bmc (pts/1):\r\n\r\nservice at 20:00 # now\r\n"
    + reply(HOT),
    "prompt_coloured_apart": control(STAGE40, 7) + reply(WARM).replace(
        PROMPT, b"\x1b[1;31mroot\x1b[0m@bmc:~# "),
    "zsh_prompt": control(STAGE70, 11) + reply(HOT).replace(PROMPT, b"\x1b[Jvm# \x1b[K"),
    "password_prompt": control(STAGE70) + reply(WARM) + b"\r\nbmc login: root\r\nPassword: ",
}

worker = {
    "switch_then_reading": control(STAGE70) + record(0, temperature_frame(75))
    + record(1, reply(HOT)),
    "interleaved_40": control(STAGE40, 13) + record(1, b"stty -echo\r\n" + PROMPT)
    + record(0, GARBAGE + temperature_frame(41)) + record(1, reply([35] * 24))
    + record(0, FALSE_SYNCS) + record(1, reply([40] * 24)),
    "bad_crc_and_nan": control(STAGE70) + record(0, temperature_frame(75, False))
    + record(1, reply([None] * 6 + [60] * 18)),
    "split_both": control(STAGE70, 2) + record(0, temperature_frame(70)[:20])
    + record(1, reply(WARM)[:50]) + record(0, temperature_frame(70)[20:])
    + record(1, reply(WARM)[50:]),
    "no_test": control(NO_TEST) + record(1, reply(WARM)) + record(0, temperature_frame(10)),
}

root = pathlib.Path(__file__).resolve().parent / "corpus"
for name, seeds in (("cpld", cpld), ("bmc", bmc), ("worker", worker)):
    folder = root / name
    folder.mkdir(parents=True, exist_ok=True)
    for seed, data in seeds.items():
        (folder / seed).write_bytes(data)
