// Writes the FIT files of tests/Moravel/Converter/Data in the shapes that devices give them,
// with the format owner's SDK:
//   node device-files.mjs <folder>
// Every lap and session states the totals a device computes from its own samples (time,
// distance, heart rate), so the SDK's decoding of these messages is what an import must store.
// A lap starts where the one before ended, at the time of that lap's last record; the next
// record is that lap's first.
import { Encoder, Profile } from "@garmin/fitsdk";
import * as fs from "fs";
import * as path from "path";

const M = Profile.MesgNum;
const semicircles = (degrees) => Math.round((degrees * 2147483648) / 180);

// One recording: laps of records, grouped into sessions, written in the order devices use.
class Recording {
    constructor(start) {
        this.start = start;
        this.encoder = new Encoder();
        this.time = 0; // seconds after the start of the last record written
        this.distance = 0; // metres at the last record
        this.lap = null;
        this.carried = []; // heart rates of records written before the first lap begins
        this.session = null;
        this.lapIndex = 0;
        this.encoder.onMesg(M.FILE_ID, {
            type: "activity",
            manufacturer: "development",
            product: 4242,
            serialNumber: 3141592653,
            timeCreated: start,
        });
    }

    at(seconds) {
        return new Date(this.start.getTime() + seconds * 1000);
    }

    startSession(sport, subSport) {
        this.session = { sport, subSport, start: this.time, laps: [], firstLapIndex: this.lapIndex };
    }

    startLap() {
        // A record at the moment the lap begins is its first (the one that starts the recording).
        this.lap = { start: this.time, distanceAtStart: this.distance, heartRates: this.carried, timerPause: 0 };
        this.carried = [];
    }

    // A record `step` seconds after the one before; `values` may move the distance on.
    record(step, values = {}) {
        this.time += step;
        const record = { mesgNum: M.RECORD, timestamp: this.at(this.time), ...values.fields };
        if (values.distance !== undefined) {
            this.distance = values.distance;
        }
        if (values.fields?.heartRate !== undefined) {
            (this.lap?.heartRates ?? this.carried).push(values.fields.heartRate);
        }
        this.encoder.writeMesg(record);
    }

    // The timer stops for `seconds`: no records, and the lap's timer time leaves the pause out.
    pause(seconds) {
        this.encoder.writeMesg({ mesgNum: M.EVENT, timestamp: this.at(this.time), event: "timer", eventType: "stop" });
        this.time += seconds;
        this.lap.timerPause += seconds;
        this.encoder.writeMesg({ mesgNum: M.EVENT, timestamp: this.at(this.time), event: "timer", eventType: "start" });
    }

    // Ends the lap with its totals; `distance` overrides the records' distance, as devices that
    // calibrate or smooth their distance state another total than their last record.
    endLap(extra = {}) {
        const lap = this.lap;
        const elapsed = this.time - lap.start;
        const totals = {
            mesgNum: M.LAP,
            messageIndex: this.lapIndex,
            timestamp: this.at(this.time),
            startTime: this.at(lap.start),
            totalElapsedTime: elapsed,
            totalTimerTime: elapsed - lap.timerPause,
            totalDistance: extra.distance ?? this.distance - lap.distanceAtStart,
            sport: this.session.sport,
            ...extra.fields,
        };
        if (lap.heartRates.length > 0) {
            totals.avgHeartRate = Math.round(lap.heartRates.reduce((a, b) => a + b, 0) / lap.heartRates.length);
            totals.maxHeartRate = Math.max(...lap.heartRates);
        }
        this.encoder.writeMesg(totals);
        this.session.laps.push({ ...totals, heartRates: lap.heartRates });
        ++this.lapIndex;
        this.lap = null;
    }

    endSession() {
        const s = this.session;
        const heartRates = s.laps.flatMap((lap) => lap.heartRates);
        const sum = (key) => s.laps.reduce((a, lap) => a + lap[key], 0);
        const totals = {
            mesgNum: M.SESSION,
            messageIndex: 0,
            timestamp: this.at(this.time),
            startTime: this.at(s.start),
            sport: s.sport,
            subSport: s.subSport,
            totalElapsedTime: this.time - s.start,
            totalTimerTime: sum("totalTimerTime"),
            totalDistance: sum("totalDistance"),
            firstLapIndex: s.firstLapIndex,
            numLaps: s.laps.length,
        };
        if (heartRates.length > 0) {
            totals.avgHeartRate = Math.round(heartRates.reduce((a, b) => a + b, 0) / heartRates.length);
            totals.maxHeartRate = Math.max(...heartRates);
        }
        this.encoder.writeMesg(totals);
        this.session = null;
    }

    write(file, sessions) {
        this.encoder.writeMesg({
            mesgNum: M.ACTIVITY,
            timestamp: this.at(this.time),
            totalTimerTime: this.time,
            numSessions: sessions,
            type: "manual",
            event: "activity",
            eventType: "stop",
        });
        fs.writeFileSync(file, this.encoder.close());
    }
}

// A heart rate that drifts slowly, as a strap gives it.
const heartRate = (base, t) => Math.round(base + 12 * Math.sin(t / 97) + 4 * Math.sin(t / 13));

// The position `distance` metres along a line north-east from the shore of Lake Zurich, so
// that the records' positions are as far apart as their distances say.
const metresPerDegree = (6371008.8 * Math.PI) / 180;
const position = (distance) => ({
    positionLat: semicircles(47.35 + (distance * Math.SQRT1_2) / metresPerDegree),
    positionLong: semicircles(8.55 + (distance * Math.SQRT1_2) / (metresPerDegree * Math.cos((47.35 * Math.PI) / 180))),
});

// A triathlon as a watch's multisport mode writes it: swim, first transition, bike in two laps,
// second transition, run in two laps; five sessions that follow each other without a gap.
function triathlon(file) {
    const r = new Recording(new Date(Date.UTC(2025, 5, 8, 7, 30, 0)));
    r.record(0, { distance: 0, fields: { ...position(0), distance: 0, heartRate: 118, speed: 0 } });
    const leg = (sport, subSport, laps, step, speed, base) => {
        r.startSession(sport, subSport);
        for (const seconds of laps) {
            r.startLap();
            for (let t = 0; t < seconds; t += step) {
                const distance = r.distance + speed * step;
                r.record(step, {
                    distance,
                    fields: { ...position(distance), distance, speed, heartRate: heartRate(base, r.time), cadence: 80 },
                });
            }
            r.endLap();
        }
        r.endSession();
    };
    leg("swimming", "openWater", [900], 3, 1.1, 138);
    leg("transition", "generic", [170], 2, 1.5, 150);
    leg("cycling", "road", [1800, 1650], 3, 9.2, 146);
    leg("transition", "generic", [90], 2, 1.2, 152);
    leg("running", "street", [1200, 1110], 3, 3.4, 158);
    r.write(file, 5);
}

// A ride on a home trainer: no position and no distance in any record, only speed from the
// wheel sensor, cadence, power and heart rate; the laps state the distance the speed gives.
function indoorTrainer(file) {
    const r = new Recording(new Date(Date.UTC(2025, 1, 3, 18, 5, 0)));
    r.startSession("cycling", "indoorCycling");
    r.record(0, { fields: { heartRate: 96, cadence: 0, power: 0, speed: 0 } });
    let ridden = 0;
    for (const [seconds, watts] of [[300, 150], [360, 220], [240, 280], [360, 210], [300, 130]]) {
        r.startLap();
        const lapStart = ridden;
        for (let t = 0; t < seconds; ++t) {
            const speed = 6 + watts / 50 + 0.2 * Math.sin(r.time / 7);
            ridden += speed;
            r.record(1, {
                fields: { heartRate: heartRate(100 + watts / 4, r.time), cadence: 85 + (r.time % 7), power: watts + (r.time % 11), speed },
            });
        }
        r.endLap({ distance: ridden - lapStart });
    }
    r.endSession();
    r.write(file, 1);
}

// A pool swim of 25 m lengths: active laps with their lengths and rest laps at the wall, in
// which the timer runs on, the distance stands still and the strap under water gives no heart
// rate.
function poolSwim(file) {
    const r = new Recording(new Date(Date.UTC(2025, 8, 21, 6, 45, 0)));
    r.startSession("swimming", "lapSwimming");
    r.record(0, { distance: 0, fields: { distance: 0 } });
    let lengthIndex = 0;
    const active = (lengths, secondsPerLength, base) => {
        r.startLap();
        for (let l = 0; l < lengths; ++l) {
            const lengthStart = r.time;
            for (let t = 0; t < secondsPerLength; t += 4) {
                const distance = r.distance + 25 / (secondsPerLength / 4);
                r.record(4, { distance, fields: { distance, heartRate: heartRate(base, r.time), cadence: 28 } });
            }
            r.encoder.writeMesg({
                mesgNum: M.LENGTH,
                messageIndex: lengthIndex++,
                timestamp: r.at(r.time),
                startTime: r.at(lengthStart),
                totalElapsedTime: secondsPerLength,
                totalTimerTime: secondsPerLength,
                totalStrokes: 14,
                swimStroke: "freestyle",
                lengthType: "active",
            });
        }
        r.endLap({ fields: { numLengths: lengths, poolLength: 25, swimStroke: "freestyle" } });
    };
    const rest = (seconds) => {
        r.startLap();
        for (let t = 0; t < seconds; t += 4) {
            r.record(4, { fields: { distance: r.distance } });
        }
        r.endLap({ fields: { numLengths: 0, poolLength: 25 } });
    };
    active(16, 24, 140);
    rest(60);
    for (let set = 0; set < 4; ++set) {
        active(4, 20, 150);
        rest(32);
    }
    active(8, 28, 132);
    r.endSession();
    r.write(file, 1);
}

// A run with a foot pod and no GPS, whose records pack speed and distance into three bytes
// (12 bits of cm/s, 12 bits of 1/16 m counting on from the record before); eleven laps of the
// watch's auto-lap, the last one short.
function footPod(file) {
    const r = new Recording(new Date(Date.UTC(2025, 10, 2, 9, 0, 0)));
    r.startSession("running", "treadmill");
    const packed = (speed, distance) => {
        const s = Math.round(speed * 100) & 0xfff;
        const d = Math.round(distance * 16) & 0xfff;
        return [s & 0xff, ((s >> 8) & 0x0f) | ((d & 0x0f) << 4), (d >> 4) & 0xff];
    };
    r.record(0, { distance: 0, fields: { heartRate: 104, compressedSpeedDistance: packed(0, 0) } });
    const laps = [1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 200];
    for (const metres of laps) {
        r.startLap();
        const lapStart = r.distance;
        while (r.distance < lapStart + metres - 1e-9) {
            const speed = Math.min(3.05 + 0.15 * Math.sin(r.time / 41), (lapStart + metres - r.distance) / 2);
            const distance = r.distance + speed * 2;
            r.record(2, { distance, fields: { heartRate: heartRate(150, r.time), compressedSpeedDistance: packed(speed, distance) } });
        }
        r.endLap();
    }
    r.endSession();
    r.write(file, 1);
}

// A GPS run whose laps state the distance of the watch's calibrated pace, 1.5 % more than the
// positions of its records add up to, with a pause of two minutes inside the second lap, and
// records that end five seconds before the session does.
function calibratedRun(file) {
    const r = new Recording(new Date(Date.UTC(2025, 3, 13, 16, 20, 0)));
    r.startSession("running", "trail");
    r.record(0, { distance: 0, fields: { ...position(0), distance: 0, heartRate: 110, speed: 0 } });
    for (let lap = 0; lap < 4; ++lap) {
        r.startLap();
        for (let t = 0; t < 900; t += 5) {
            if (lap === 1 && t === 450) {
                r.pause(120);
            }
            const distance = r.distance + 2.9 * 5;
            r.record(5, { distance, fields: { ...position(distance), distance, speed: 2.9, heartRate: heartRate(152, r.time) } });
        }
        const recorded = r.distance - r.lap.distanceAtStart;
        if (lap === 3) {
            r.time += 5;
        }
        r.endLap({ distance: Math.round(recorded * 1.015) });
    }
    r.endSession();
    r.write(file, 1);
}

const folder = process.argv[2];
if (!folder) {
    process.stderr.write("usage: node device-files.mjs <folder>\n");
    process.exit(2);
}
triathlon(path.join(folder, "triathlon-multisport.fit"));
indoorTrainer(path.join(folder, "indoor-trainer.fit"));
poolSwim(path.join(folder, "pool-swim.fit"));
footPod(path.join(folder, "foot-pod-packed-speed.fit"));
calibratedRun(path.join(folder, "calibrated-run.fit"));
