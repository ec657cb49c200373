// The script-engine side of scripts/bench-rivescript.sh: loads
// <folder>/triggers.rive, answers every line of <folder>/inputs.txt in 5
// timed rounds and prints "matched <n>/<inputs>" and
// "inputs_per_second <median>".
const fs = require("fs");
const path = require("path");
const RiveScript = require("rivescript");

async function main() {
  const folder = process.argv[2];
  const bot = new RiveScript({ utf8: false });
  if (!bot.stream(fs.readFileSync(path.join(folder, "triggers.rive"), "utf8"))) throw new Error("triggers rejected");
  bot.sortReplies();
  const inputs = fs.readFileSync(path.join(folder, "inputs.txt"), "utf8").split("\n").filter((line) => line.length);

  let matched = 0;
  for (const input of inputs) if ((await bot.reply("user", input)) === "ok") ++matched;

  const rates = [];
  for (let round = 0; round < 5; ++round) {
    const start = process.hrtime.bigint();
    let count = 0;
    while (Number(process.hrtime.bigint() - start) < 500e6) {
      for (const input of inputs) await bot.reply("user", input);
      count += inputs.length;
    }
    rates.push((count * 1e9) / Number(process.hrtime.bigint() - start));
  }
  rates.sort((a, b) => a - b);
  console.log(`matched ${matched}/${inputs.length}`);
  console.log(`inputs_per_second ${rates[Math.floor(rates.length / 2)].toFixed(0)}`);
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
