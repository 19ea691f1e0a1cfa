#!/usr/bin/env python3
"""Writes a GPX 1.1 file of one recorded walk, as a watch exports it: a point every second with
position, elevation, time and the heart rate of the Garmin track point extension.

The walk wanders at 1.1 to 1.6 m/s on a slowly turning heading over hills of a few hundred
metres, with a few metres of GPS noise on the position and a little on the elevation; a fixed
seed gives the same file on every run.

    tools/make-recorded-walk-gpx.py [--points 100000] [--seed 7] OUTPUT.gpx
"""

import argparse
import datetime
import math
import random

EARTH_RADIUS = 6371000.0
START = datetime.datetime(2024, 5, 18, 6, 0, 0, tzinfo=datetime.timezone.utc)
START_LATITUDE = 46.95
START_LONGITUDE = 7.45


def smooth_noise(rng, count, period):
    """A random walk of slope, low-passed: values in about [-1, 1] that change over `period`."""
    value, slope, values = 0.0, 0.0, []
    for _ in range(count):
        slope = 0.995 * slope + rng.gauss(0, 1.0 / period)
        value = max(-1.0, min(1.0, value + slope / period))
        values.append(value)
    return values


def write(path, points, seed):
    rng = random.Random(seed)
    heading_drift = smooth_noise(rng, points, 600)
    hills = smooth_noise(rng, points, 1800)
    latitude, longitude, heading = START_LATITUDE, START_LONGITUDE, 0.7
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<gpx creator="a sports watch" version="1.1" xmlns="http://www.topografix.com/GPX/1/1"'
                  ' xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1">\n'
                  f' <metadata>\n  <time>{START:%Y-%m-%dT%H:%M:%SZ}</time>\n </metadata>\n'
                  ' <trk>\n  <name>Long walk</name>\n  <type>hiking</type>\n  <trkseg>\n')
        for i in range(points):
            speed = 1.35 + 0.25 * math.sin(i / 900.0) + rng.gauss(0, 0.05)
            heading += 0.004 * heading_drift[i]
            north, east = speed * math.cos(heading), speed * math.sin(heading)
            latitude += math.degrees(north / EARTH_RADIUS)
            longitude += math.degrees(east / (EARTH_RADIUS * math.cos(math.radians(latitude))))
            noise_lat = math.degrees(rng.gauss(0, 2.0) / EARTH_RADIUS)
            noise_lon = math.degrees(rng.gauss(0, 2.0) / (EARTH_RADIUS * math.cos(math.radians(latitude))))
            elevation = 620 + 380 * hills[i] + rng.gauss(0, 0.4)
            heart_rate = int(round(112 + 30 * max(0.0, hills[i] - hills[max(0, i - 120)]) * 40 + rng.gauss(0, 2)))
            time = START + datetime.timedelta(seconds=i)
            out.write(f'<trkpt lat="{latitude + noise_lat:.7f}" lon="{longitude + noise_lon:.7f}">\n'
                      f'<ele>{elevation:.1f}</ele>\n'
                      f'<time>{time:%Y-%m-%dT%H:%M:%SZ}</time>\n'
                      '<extensions><gpxtpx:TrackPointExtension>\n'
                      f'<gpxtpx:hr>{max(60, min(190, heart_rate))}</gpxtpx:hr>\n'
                      '</gpxtpx:TrackPointExtension></extensions>\n</trkpt>\n')
        out.write('  </trkseg>\n </trk>\n</gpx>\n')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--points", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=7)
    arguments = parser.parse_args()
    write(arguments.output, arguments.points, arguments.seed)


if __name__ == "__main__":
    main()
