/** The two charts of the Reports page, drawn as vector graphics stretched to their card. */
import { BAR_CHART, barGeometry, TREND_CHART, trendGeometry, type ReportBucket } from "./reportStats";

export function SessionBars({ buckets }: { buckets: ReportBucket[] }) {
  const { width, height } = BAR_CHART;
  return (
    <svg class="rp3-chart" viewBox={`0 0 ${width} ${height}`} preserveAspectRatio="none" role="img" aria-label="Sessions per period">
      {barGeometry(buckets).map((bar, i) => (
        <g key={i}>
          <rect class={bar.peak ? "rp3-bar is-peak" : "rp3-bar"} x={bar.x} y={bar.y} width={bar.width} height={bar.height} rx={3} />
          {bar.value > 0 && (
            <text class="rp3-barval" x={bar.x + bar.width / 2} y={bar.y - 4} text-anchor="middle">
              {bar.value}
            </text>
          )}
          <text class="rp3-label" x={bar.x + bar.width / 2} y={144} text-anchor="middle">
            {bar.label}
          </text>
        </g>
      ))}
    </svg>
  );
}

export function SessionTrend({ buckets }: { buckets: ReportBucket[] }) {
  const { width, height } = TREND_CHART;
  const trend = trendGeometry(buckets);
  return (
    <svg class="rp3-chart rp3-chart--trend" viewBox={`0 0 ${width} ${height}`} preserveAspectRatio="none" role="img" aria-label="Session trend line">
      <path class="rp3-area" d={trend.area} />
      <path class="rp3-line" d={trend.line} />
      {trend.points.map((p, i) => (
        <g key={i}>
          <circle class="rp3-dot" cx={p.x} cy={p.y} r={3} />
          <text class="rp3-label" x={p.x} y={134} text-anchor="middle">
            {p.label}
          </text>
        </g>
      ))}
    </svg>
  );
}
