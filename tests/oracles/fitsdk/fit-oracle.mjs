// Second opinion on FIT files for the decoder's tests, from the format owner's JavaScript SDK.
//   node fit-oracle.mjs write <file.fit>    writes an activity fixture
//   node fit-oracle.mjs decode <file.fit>   prints the file's messages as JSON
// Decoded values are scaled, times stay FIT times (seconds since 1989-12-31T00:00:00Z) and
// enumerations stay numbers, so that a test can compare them with its own decoding.
import { Decoder, Encoder, Profile, Stream } from "@garmin/fitsdk";
import * as fs from "fs";

// 2024-05-18T06:00:00Z
const start = new Date(Date.UTC(2024, 4, 18, 6, 0, 0));
const at = (seconds) => new Date(start.getTime() + seconds * 1000);
const semicircles = (degrees) => Math.round((degrees * 2147483648) / 180);

function writeActivity(path) {
    const encoder = new Encoder();
    encoder.onMesg(Profile.MesgNum.FILE_ID, {
        type: "activity",
        manufacturer: "development",
        product: 3121,
        serialNumber: 3999999999,
        timeCreated: start,
        number: 7,
    });
    // A developer field on every record, which readers must step over.
    const developerDataId = {
        mesgNum: Profile.MesgNum.DEVELOPER_DATA_ID,
        applicationId: Array(16).fill(7),
        developerDataIndex: 0,
        applicationVersion: 1,
    };
    const fieldDescription = {
        mesgNum: Profile.MesgNum.FIELD_DESCRIPTION,
        developerDataIndex: 0,
        fieldDefinitionNumber: 0,
        fitBaseTypeId: 0x88, // float32
        fieldName: "Doughnuts",
        units: "doughnuts",
        nativeMesgNum: Profile.MesgNum.RECORD,
    };
    encoder.writeMesg(developerDataId);
    encoder.writeMesg(fieldDescription);
    encoder.addDeveloperField(0, developerDataId, fieldDescription);

    const lapLength = 20;
    let distance = 0;
    for (let lap = 0; lap < 3; ++lap) {
        for (let i = lap * lapLength; i < (lap + 1) * lapLength; ++i) {
            const record = {
                mesgNum: Profile.MesgNum.RECORD,
                timestamp: at(i),
                positionLat: semicircles(47.3769 + i * 0.00003),
                positionLong: semicircles(8.5417 - i * 0.00002),
                heartRate: 120 + (i % 40),
                cadence: 80 + (i % 9),
                distance: distance,
                power: 200 + (i % 50),
                temperature: -3 + (i % 7),
                grade: -2.5 + (i % 10) * 0.5,
                developerFields: { 0: i * 0.25 },
            };
            // The second lap as newer devices write it: only the enhanced speed and altitude.
            if (lap === 1) {
                record.enhancedSpeed = 2.5 + (i % 5) * 0.125;
                record.enhancedAltitude = 410 + i * 0.2;
            } else {
                record.speed = 2.5 + (i % 5) * 0.125;
                record.altitude = 410 + i * 0.2;
            }
            if (i === 5) {
                // A record without a position.
                delete record.positionLat;
                delete record.positionLong;
            }
            encoder.writeMesg(record);
            distance += 2.75;
        }
        encoder.writeMesg({
            mesgNum: Profile.MesgNum.LAP,
            timestamp: at((lap + 1) * lapLength - 1),
            startTime: at(lap * lapLength),
            totalElapsedTime: lapLength,
            totalTimerTime: lapLength - 0.5,
            totalDistance: lapLength * 2.75,
            totalCalories: 30 + lap,
            avgSpeed: 2.75,
            maxSpeed: 3.0,
            avgHeartRate: 140 + lap,
            maxHeartRate: 159,
            avgCadence: 84,
            maxCadence: 88,
            avgPower: 224,
            maxPower: 249,
            totalAscent: 4,
            totalDescent: 1 + lap,
            avgVerticalOscillation: 92.3,
        });
    }
    encoder.writeMesg({
        mesgNum: Profile.MesgNum.SESSION,
        timestamp: at(3 * lapLength),
        startTime: start,
        sport: "running",
        subSport: "trail",
        totalElapsedTime: 3 * lapLength,
        totalTimerTime: 3 * lapLength - 1.5,
        totalAscent: 12,
        totalDescent: 6,
        totalTrainingEffect: 3.5,
        firstLapIndex: 0,
        numLaps: 3,
        avgTemperature: -2,
    });
    fs.writeFileSync(path, encoder.close());
}

function decode(path) {
    const stream = Stream.fromBuffer(fs.readFileSync(path));
    const decoder = new Decoder(stream);
    const integrity = decoder.checkIntegrity();
    const { messages, errors } = decoder.read({
        convertTypesToStrings: false,
        convertDateTimesToDates: false,
        mergeHeartRates: false,
    });
    const pick = (name) => messages[name] ?? [];
    process.stdout.write(
        JSON.stringify({
            integrity,
            errors: errors.map((e) => String(e)),
            fileIdMesgs: pick("fileIdMesgs"),
            sessionMesgs: pick("sessionMesgs"),
            lapMesgs: pick("lapMesgs"),
            recordMesgs: pick("recordMesgs"),
        }) + "\n",
    );
}

const [command, path] = process.argv.slice(2);
if (command === "write" && path) {
    writeActivity(path);
} else if (command === "decode" && path) {
    decode(path);
} else {
    process.stderr.write("usage: node fit-oracle.mjs write|decode <file.fit>\n");
    process.exit(2);
}
