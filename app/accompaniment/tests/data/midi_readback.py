#!/usr/bin/python3
"""Reads a Standard MIDI File with mido and prints what it holds as one JSON object.

"events" lists every message of every track in file order as [tick, kind, channel, a, b], ticks
absolute: note_on (note, velocity; a velocity of 0 counts as note_off), note_off (note, 0),
program (program, 0), pitchwheel (mido's value, -8192 ... 8191 with 0 the centre, 0), control
(controller, value), tempo (microseconds a quarter note; channel -1), time_signature
(numerator, denominator; channel -1), end_of_track (channel -1).
"""
import json
import sys

import mido


def main(path):
    song = mido.MidiFile(path)
    events = []
    for track in song.tracks:
        tick = 0
        for message in track:
            tick += message.time
            kind = message.type
            if kind == "note_on" and message.velocity > 0:
                events.append([tick, "note_on", message.channel, message.note, message.velocity])
            elif kind in ("note_on", "note_off"):
                events.append([tick, "note_off", message.channel, message.note, 0])
            elif kind == "program_change":
                events.append([tick, "program", message.channel, message.program, 0])
            elif kind == "pitchwheel":
                events.append([tick, "pitchwheel", message.channel, message.pitch, 0])
            elif kind == "control_change":
                events.append([tick, "control", message.channel, message.control, message.value])
            elif kind == "set_tempo":
                events.append([tick, "tempo", -1, message.tempo, 0])
            elif kind == "time_signature":
                events.append([tick, "time_signature", -1, message.numerator, message.denominator])
            elif kind == "end_of_track":
                events.append([tick, "end_of_track", -1, 0, 0])
            else:
                events.append([tick, kind, -1, 0, 0])
    print(json.dumps({"type": song.type, "ticks_per_beat": song.ticks_per_beat, "tracks": len(song.tracks),
                      "events": events}))


if __name__ == "__main__":
    main(sys.argv[1])
