#!/usr/bin/env python3
"""Seek times of quiva-player on a recording: from a "seek-to" (or a 10 s
step) on its control socket to the first position report at the new place
(libxine's own reading of where it plays, not a look at the picture). Runs on the display
in DISPLAY and draws into its root window; run it on a private one:
    tests/support/own-display bench/player/bench_seek.py [build folder]
"""
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "build")
PLAYER = os.path.join(BUILD, "player", "quiva-player")
SECONDS = 120


def make_recording(folder):
    path = os.path.join(folder, "bench.ts")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=%d" % SECONDS,
                    "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=%d" % SECONDS,
                    "-ac", "2", "-c:v", "mpeg2video", "-b:v", "4M", "-g", "12", "-pix_fmt", "yuv420p",
                    "-c:a", "mp2", "-b:a", "128k", "-muxrate", "6M", "-f", "mpegts", path], check=True)
    return path


def root_window():
    out = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
    return str(int(out.split("Window id: ")[1].split()[0], 16))


class Player:
    def __init__(self, recording):
        ours, theirs = socket.socketpair()
        self.socket = ours
        self.pending = b""
        self.process = subprocess.Popen(
            [PLAYER, recording, root_window(), "xshm", "none", "none", "false", "0", "-1", "100",
             "--no-screensaver-inhibit", "--control-fd=%d" % theirs.fileno()],
            pass_fds=[theirs.fileno()], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        theirs.close()

    def reports(self, timeout):
        """Yields (position, length, state) until timeout seconds pass."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                words = line.decode().split()
                if len(words) == 4 and words[0] == "position":
                    yield int(words[1]), int(words[2]), words[3]
            self.socket.settimeout(max(0.001, deadline - time.monotonic()))
            try:
                self.pending += self.socket.recv(4096)
            except socket.timeout:
                return

    def time_seek(self, command, target_ms):
        begin = time.monotonic()
        self.socket.sendall((command + "\n").encode())
        for position, _, _ in self.reports(5):
            if abs(position - target_ms) < 1000:
                return (time.monotonic() - begin) * 1000
        return None

    def position(self):
        for position, _, _ in self.reports(2):
            return position
        return None

    def stop(self):
        self.process.terminate()
        self.process.wait()


def main():
    with tempfile.TemporaryDirectory() as folder:
        player = Player(make_recording(folder))
        try:
            if player.position() is None:
                sys.exit("the player reported nothing")
            absolute, steps = [], []
            for target in (60000, 10000, 100000, 30000, 80000, 5000, 90000, 45000):
                absolute.append(player.time_seek("seek-to %d" % target, target))
                time.sleep(0.5)
                here = player.position()
                steps.append(player.time_seek("seek-by -10000", max(0, here - 10000)))
                time.sleep(0.5)
        finally:
            player.stop()
    for name, times in (("seek-to", absolute), ("seek-by -10 s", steps)):
        done = [t for t in times if t is not None]
        print("%s: %d of %d landed, median %.0f ms, worst %.0f ms (goal 300 ms)"
              % (name, len(done), len(times), statistics.median(done) if done else -1,
                 max(done) if done else -1))


if __name__ == "__main__":
    main()
