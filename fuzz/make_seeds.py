#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into fuzz/corpus/.

The conversion seeds hold a short program block as a triangle wave: a 1 bit is two short
periods, a 0 bit one long period, with a leader just long enough for the sync hunt, so the
fuzzer starts from inputs that reach the block parser and the HTP writer.
"""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULTS = (25, 5, 4, 7, 90, 49152)


def slopes_for_bits(bits, short=12, long=36):
    out = []
    for bit in bits:
        out += [short] * 4 if bit else [long] * 2
    return out


def samples_for_slopes(slopes, lo=64, hi=192):
    level = hi
    out = [hi] * 8
    for length in slopes:
        target = lo if level == hi else hi
        for k in range(1, length + 1):
            out.append(level + (target - level) * k // length)
        level = target
    return bytes(out + [level] * 8)


def pulse_samples(bits, cell=66, rise=12, base=104, amp=140, noise=0, seed=1):
    """Positive pulses, one per cell and a second at half cell for a 1 bit, each falling
    back to the baseline; then a short beep that closes the last cell."""
    out = [base] * 200

    def pulse(length, height):
        for k in range(1, rise + 1):
            out.append(base + height * k // rise)
        fall = length - rise
        for k in range(1, fall + 1):
            out.append(base + height - height * k // fall)

    for bit in bits:
        for half in ([cell // 2, cell - cell // 2] if bit else [cell]):
            pulse(half, amp)
    rise_saved = rise
    rise = 5
    for _ in range(40):
        pulse(15, amp // 2)
    rise = rise_saved
    out += [base] * 200
    state = seed
    noisy = []
    for v in out:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        offset = (state >> 16) % (2 * noise + 1) - noise if noise else 0
        noisy.append(min(255, max(0, v + offset)))
    return bytes(noisy)


def byte_bits(b):
    return [(b >> (7 - i)) & 1 for i in range(8)]


def program_block(name, start, data, leader_bits=80):
    body = bytes(name) + b"\0" + struct.pack("<HH", start, len(data)) + bytes(data)
    body += bytes([sum(data) & 0xFF, 0])
    bits = [0] * leader_bits + byte_bits(0xA5)
    for b in body:
        bits += byte_bits(b)
    return bits + [0] * 16


def tape(blocks):
    bits = []
    for block in blocks:
        bits += block
    return samples_for_slopes(slopes_for_bits(bits))


def settings(values=DEFAULTS, noise_tolerant=True):
    return struct.pack("<6i", *values) + bytes([1 if noise_tolerant else 0])


def wav(chunks, riff=b"RIFF", wave=b"WAVE"):
    body = wave
    for cid, data, declared in chunks:
        size = len(data) if declared is None else declared
        body += cid + struct.pack("<I", size) + data
        if len(data) % 2:
            body += b"\0"
    return riff + struct.pack("<I", len(body)) + body


def fmt(tag=1, channels=1, rate=44100, bits=8, extra=b""):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    ab = tape([program_block(b"AB", 0x4000, [1, 2, 3, 4])])
    write("fuzz_conversion", "program_ab", settings() + ab)
    write("fuzz_conversion", "program_ab_strict", settings(noise_tolerant=False) + ab)
    odd_name = tape([program_block(b"../x\\y\x01\xa9", 0x4010, [0x55] * 6)])
    write("fuzz_conversion", "program_odd_name", settings() + odd_name)
    pulses = program_block(b"PULSE", 0x4016, list(range(8)), leader_bits=128)
    write("fuzz_conversion", "program_pulse", settings() + pulse_samples(pulses))
    write("fuzz_conversion", "program_pulse_noisy", settings() + pulse_samples(pulses, noise=12))
    write("fuzz_conversion", "zero_settings", settings((0,) * 6) + ab[:2000])
    write("fuzz_conversion", "negative_settings",
          settings((-25, -5, -4, -7, -90, -1)) + ab[:2000])
    write("fuzz_conversion", "extreme_settings",
          settings((0x7FFFFFFF, -0x80000000, 0x7FFFFFFF, -0x80000000, 0x7FFFFFFF, 0))
          + ab[:2000])

    samples = ab[:3000]
    write("fuzz_wav_reader", "valid.wav", wav([(b"fmt ", fmt(), None), (b"data", samples, None)]))
    write("fuzz_wav_reader", "list_odd_chunk.wav",
          wav([(b"LIST", b"INFOabc", None), (b"fmt ", fmt(), None), (b"junk", b"x", None),
               (b"data", samples[:101], None)]))
    write("fuzz_wav_reader", "fmt18.wav",
          wav([(b"fmt ", fmt(extra=b"\0\0"), None), (b"data", samples[:64], None)]))
    write("fuzz_wav_reader", "fmt14.wav",
          wav([(b"fmt ", fmt(), 14), (b"data", samples[:64], None)]))
    write("fuzz_wav_reader", "cut_short.wav",
          wav([(b"fmt ", fmt(), None), (b"data", samples[:64], 100000)]))
    write("fuzz_wav_reader", "huge_data.wav",
          wav([(b"fmt ", fmt(), None), (b"data", samples[:16], 0x80000000)]))
    write("fuzz_wav_reader", "extensible.wav",
          wav([(b"fmt ", fmt(tag=0xFFFE, extra=b"\x16\0" + b"\0" * 22), None),
               (b"data", samples[:64], None)]))
    write("fuzz_wav_reader", "stereo48k.wav",
          wav([(b"fmt ", fmt(channels=2, rate=48000), None), (b"data", samples[:64], None)]))
    write("fuzz_wav_reader", "empty_data.wav", wav([(b"fmt ", fmt(), None), (b"data", b"", None)]))
    write("fuzz_wav_reader", "rifx.wav", b"RIFX" + wav([(b"fmt ", fmt(), None)])[4:])

    # The sound input: the pulse recording in the layouts a user brings, written by sox.
    pulse = pulse_samples(pulses)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "pulse.wav")
        with open(source, "wb") as f:
            f.write(wav([(b"fmt ", fmt(), None), (b"data", pulse[:2400], None)]))
        layouts = [
            ("s16_stereo_48k.wav", ["-b", "16", "-c", "2", "-r", "48000"]),
            ("float_mono_22k.wav", ["-e", "floating-point", "-b", "32", "-r", "22050"]),
            ("s24_extensible.wav", ["-b", "24"]),
            ("s16_mono.flac", ["-b", "16"]),
            ("s16_stereo.aiff", ["-b", "16", "-c", "2"]),
            ("mono.ogg", ["-C", "0"]),
        ]
        for name, args in layouts:
            out = os.path.join(tmp, name)
            subprocess.run(["sox", "-D", source] + args + [out], check=True)
            with open(out, "rb") as f:
                data = f.read()
            write("fuzz_sound_input", name, data)
            if name == "s16_stereo_48k.wav":
                write("fuzz_sound_input", "s16_stereo_cut_short.wav", data[: len(data) // 2])
    write("fuzz_sound_input", "u8_mono_cut_short.wav",
          wav([(b"fmt ", fmt(), None), (b"data", pulse[:2000], 5000)]))
    write("fuzz_sound_input", "u8_mono.wav", wav([(b"fmt ", fmt(), None), (b"data", pulse[:2000], None)]))
    write("fuzz_sound_input", "text.txt", b"Not a sound file at all.\n")


if __name__ == "__main__":
    main()
