-- Export jobs of the Harbor migration.
CREATE TABLE export_job (
  id          BIGSERIAL PRIMARY KEY,
  tenant      TEXT NOT NULL,
  month_start DATE NOT NULL,
  status      TEXT NOT NULL DEFAULT 'queued',
  bytes       BIGINT
);
CREATE INDEX export_job_tenant ON export_job (tenant, month_start);
